// What runs on a desktop besides the X server: the sessions the tests use, their window managers
// and compositors, and when each counts as ready.
#include "desktop.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <stdexcept>
#include <sys/wait.h>

namespace {

const std::vector<std::string> picom{"/usr/bin/picom", "--backend", "xrender", "--config",
                                     "/dev/null"};

} // namespace

void PrintTo(const Session& session, std::ostream* os) {
    *os << session.name;
}

const Session picomAlone{"Picom", {}, picom};
const Session picomGlxAlone{
    "PicomGlx", {}, {"/usr/bin/picom", "--backend", "glx", "--config", "/dev/null"}};
// With client-side shadows, as it is mostly run.
const Session xcompmgrAlone{"Xcompmgr", {}, {"/usr/bin/xcompmgr", "-c"}};
const Session bareServer{"Bare", {}, {}};
const Session mutterAlone{"Mutter", {"/usr/bin/mutter", "--x11"}, {}, {}, true, true};
const Session picomShadows{
    "PicomShadows", {}, {"/usr/bin/picom", "--backend", "xrender", "--config", "/dev/null", "-c"}};
const std::vector<Session> sessions{
    picomAlone,
    picomShadows,
    // openbox keeps every frame below a window of its own that it lowers to the bottom as it
    // starts, so it never puts a window over the overlay.
    {"OpenboxPicom", {"/usr/bin/openbox"}, picom},
    {"Xfwm4", {"/usr/bin/xfwm4", "--compositor=on"}, {}},
    {"Marco", {"/usr/bin/marco", "--composite"}, {}},
    xcompmgrAlone,
    {"I3Picom", {"/usr/bin/i3", "-c", I3_CONFIG}, picom, {"/usr/bin/i3-msg", "restart"}, false},
    mutterAlone,
    // KWin's X11 window manager, compositing with OpenGL (Mesa's software GL here). It paints
    // black where no window lies, not the root's background, so a desktop window of the
    // backdrop's colour lies under everything, as a Plasma desktop's does. Its focus stealing
    // prevention keeps a window that raises itself where it is; a pager's activation raises it.
    {"KwinX11", {"/usr/bin/kwin_x11"}, {}, {}, false, true},
    // compiz 0.8 composites in its core; the plugins are those a window needs to be placed.
    {"Compiz", {"/usr/bin/compiz", "--sm-disable", "place", "move"}, {}},
};

namespace fs = std::filesystem;

using namespace std::chrono_literals;

unsigned long Desktop::compositorOwner() const {
    return XGetSelectionOwner(connection, XInternAtom(connection, "_NET_WM_CM_S0", False));
}

bool Desktop::composited() const {
    return compositorOwner() != None;
}

std::vector<std::string> Desktop::sessionEnvironment() const {
    // Settings and caches of a private home, and a bus of the desktop's own for the window
    // managers that keep their settings behind one.
    const std::string home = directory.path() + "/home";
    std::vector<std::string> extra{"HOME=" + home,
                                   "XDG_CONFIG_HOME=" + home + "/config",
                                   "XDG_CACHE_HOME=" + home + "/cache",
                                   "XDG_DATA_HOME=" + home + "/data",
                                   "DBUS_SESSION_BUS_ADDRESS=unix:path=" + directory.path() +
                                       "/bus",
                                   "GSETTINGS_BACKEND=memory"};
    extra.insert(extra.end(), session.environment.begin(), session.environment.end());
    return desktopEnvironment(*this, extra);
}

void Desktop::startWindowManager(unsigned long compositorBefore) {
    if (bus < 0) {
        fs::create_directories(directory.path() + "/home");
        bus = spawn({"/usr/bin/dbus-daemon", "--session", "--nofork", "--nopidfile",
                     "--address=unix:path=" + directory.path() + "/bus"},
                    {}, directory.path() + "/bus.out", directory.path() + "/bus.err");
        if (!waitFor([this] { return fs::exists(directory.path() + "/bus"); }, 10s))
            throw std::runtime_error("the session bus did not start");
    }
    const Atom selection = XInternAtom(connection, "WM_S0", False);
    const Window previous = XGetSelectionOwner(connection, selection);
    std::vector<std::string> command = session.windowManager;
    command.push_back("--replace");
    const pid_t started = spawn(command, sessionEnvironment(), directory.path() + "/wm.out",
                                directory.path() + "/wm.err");
    // A window manager announces itself by taking WM_S0; one that composites also takes
    // _NET_WM_CM_S0, a little later, from whoever held it before. kwin_x11 first asks the session
    // bus for services that the bus starts on demand and that may never answer here, and a call
    // waits for D-Bus's own 25 s before KWin goes on: the limit lies beyond that.
    const bool announced = waitFor(
        [&] {
            const Window owner = XGetSelectionOwner(connection, selection);
            return owner != None && owner != previous &&
                   (!session.compositor.empty() ||
                    (composited() && compositorOwner() != compositorBefore));
        },
        60s);
    stop(windowManager); // a replaced one has ended by now; this only reaps it
    windowManager = started;
    const char* failure = !announced          ? " did not take the screen"
                          : !managesAWindow() ? " took the screen but managed no window in 60 s"
                                              : nullptr;
    if (failure) {
        directory.keep();
        throw std::runtime_error(std::string(session.name) + failure + "; see its log " +
                                 directory.path() + "/wm.err");
    }
    if (session.ownsTheScreen) {
        layOut(layout);
        coverBackground();
    }
}

void Desktop::coverBackground() {
    if (background)
        return;
    int right = 0, bottom = 0;
    for (const MonitorLayout& m : layout) {
        right = std::max(right, m.x + m.width);
        bottom = std::max(bottom, m.y + m.height);
    }
    XSetWindowAttributes attributes{};
    attributes.background_pixel = backdrop;
    background = XCreateWindow(connection, DefaultRootWindow(connection), 0, 0, unsigned(right),
                               unsigned(bottom), 0, CopyFromParent, InputOutput, CopyFromParent,
                               CWBackPixel, &attributes);
    const Atom desktopType = XInternAtom(connection, "_NET_WM_WINDOW_TYPE_DESKTOP", False);
    XChangeProperty(connection, background, XInternAtom(connection, "_NET_WM_WINDOW_TYPE", False),
                    XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&desktopType), 1);
    XSizeHints hints{};
    hints.flags = USPosition | USSize;
    hints.width = right, hints.height = bottom;
    XSetWMNormalHints(connection, background, &hints);
    XMapWindow(connection, background);
    XSync(connection, False);
    if (!waitFor([&] { return viewable({background}) && changedPixels(0, 0, right, bottom) == 0; }))
        throw std::runtime_error(std::string(session.name) + " did not show the desktop window");
}

bool Desktop::managesAWindow() {
    // A window manager takes WM_S0 before it has loaded its theme and fonts, and a window mapped
    // in the meantime may wait in its queue until some other event wakes it (openbox sleeps in
    // poll() with no time-out). It is ready once it has managed a window, which it marks with
    // WM_STATE; a private root property changed at each look gives it events to wake up for.
    const Window root = DefaultRootWindow(connection);
    const Atom state = XInternAtom(connection, "WM_STATE", False);
    const Atom nudge = XInternAtom(connection, "_RECT_OVERLAY_TEST_NUDGE", False);
    XSetWindowAttributes attributes{};
    const Window probe = XCreateWindow(connection, root, 0, 0, 1, 1, 0, CopyFromParent, InputOutput,
                                       CopyFromParent, 0, &attributes);
    XMapWindow(connection, probe);
    long looks = 0;
    const bool managed = waitFor(
        [&] {
            ++looks;
            XChangeProperty(connection, root, nudge, XA_CARDINAL, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&looks), 1);
            Atom type = None;
            int format = 0;
            unsigned long count = 0, after = 0;
            unsigned char* data = nullptr;
            XGetWindowProperty(connection, probe, state, 0, 2, False, state, &type, &format, &count,
                               &after, &data);
            XFree(data);
            return type == state;
        },
        60s, 50ms);
    // The frame goes with the probe; tests that count the screen's pixels must not see it.
    const Window frame = topLevelOf(probe);
    XDeleteProperty(connection, root, nudge);
    XDestroyWindow(connection, probe);
    XSync(connection, False);
    if (frame != probe)
        waitFor([&] { return !viewable({frame}); });
    return managed;
}

Window Desktop::topLevelOf(Window w) const {
    const Window root = DefaultRootWindow(connection);
    for (;;) {
        Window top, parent, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(connection, w, &top, &parent, &children, &count))
            return w;
        XFree(children);
        if (parent == root || parent == None)
            return w;
        w = parent;
    }
}

void Desktop::startCompositor() {
    compositor = spawn(session.compositor, sessionEnvironment(), directory.path() + "/cm.out",
                       directory.path() + "/cm.err");
    if (!waitFor([this] { return composited(); }, 10s))
        throw std::runtime_error(std::string(session.name) + ": no compositor took _NET_WM_CM_S0");
}

void Desktop::stopCompositor() {
    stop(compositor);
    waitFor([this] { return !composited(); });
}

void Desktop::restartWindowManager() {
    if (session.restart.empty()) {
        if (!session.windowManager.empty())
            startWindowManager();
        return;
    }
    // The new process may get the old one's resource ids, and so the same selection window: the
    // old window's destruction tells that the old one has gone.
    const Atom selection = XInternAtom(connection, "WM_S0", False);
    const Window previous = XGetSelectionOwner(connection, selection);
    XSelectInput(connection, previous, StructureNotifyMask);
    XSync(connection, False);
    if (runQuietly(session.restart, sessionEnvironment(), directory.path()) != 0)
        throw std::runtime_error(std::string(session.name) + " did not take the restart");
    XEvent event;
    bool gone = false;
    const bool back = waitFor(
        [&] {
            gone = gone || XCheckTypedWindowEvent(connection, previous, DestroyNotify, &event);
            return gone && XGetSelectionOwner(connection, selection) != None;
        },
        20s);
    if (!back || !managesAWindow()) {
        directory.keep();
        throw std::runtime_error(std::string(session.name) + " did not come back; see its log " +
                                 directory.path() + "/wm.err");
    }
}

void Desktop::takeScreenFromCompositor() {
    if (compositor <= 0)
        throw std::logic_error(std::string(session.name) + " runs no compositor of its own");
    // A window of the harness's own, on the harness's connection, holds the selection for as
    // long as the desktop lives.
    const Window holder = XCreateWindow(connection, DefaultRootWindow(connection), -1, -1, 1, 1, 0,
                                        0, InputOnly, CopyFromParent, 0, nullptr);
    XSetSelectionOwner(connection, XInternAtom(connection, "_NET_WM_CM_S0", False), holder,
                       CurrentTime);
    XSync(connection, False);
    if (compositorOwner() != holder)
        throw std::runtime_error("the harness could not take _NET_WM_CM_S0");
    // picom, having lost the selection, gives the screen up and ends.
    if (!waitFor([this] { return waitpid(compositor, nullptr, WNOHANG) == compositor; }, 20s)) {
        directory.keep();
        throw std::runtime_error(std::string(session.name) + ": the compositor did not end when " +
                                 "it lost _NET_WM_CM_S0; see its log " + directory.path() +
                                 "/cm.err");
    }
    compositor = -1;
}

void Desktop::takeOver(const Session& next) {
    const unsigned long before = compositorOwner();
    session = next;
    startWindowManager(before);
    stop(compositor); // a compositor that gave the screen up has ended by now; this reaps it
}

void Desktop::restartSession() {
    restartWindowManager();
    if (!session.compositor.empty()) {
        stopCompositor();
        startCompositor();
    }
}
