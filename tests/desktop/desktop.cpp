// The X server of a desktop: its start, its monitors, its input, and its end.
#include "desktop.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <csignal>
#include <poll.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

const std::vector<MonitorLayout> twoMonitors = {{0, 0, 1920, 1080}, {1920, 0, 1920, 1080}};

namespace {

int ignoreErrors(Display*, XErrorEvent*) {
    return 0;
}

std::string modeName(const MonitorLayout& m) {
    return std::to_string(m.width) + "x" + std::to_string(m.height);
}

} // namespace

Desktop::Desktop(const std::vector<MonitorLayout>& monitors, bool composited)
    : Desktop(composited ? picomAlone : bareServer, monitors) {}

Desktop::Desktop(const Session& session, const std::vector<MonitorLayout>& monitors)
    : session(session) {
    // Xorg can pick a free display number itself, but a server that is shutting down releases
    // its number before it removes its socket, and so may remove the socket of the next server
    // that takes the number. Numbers spread by process id are seldom taken twice in a row.
    for (int attempt = 0; attempt < 50 && !connection; ++attempt) {
        const int number = 100 + int((getpid() * 7919L + attempt * 131L) % 30000);
        const std::string lock = "/tmp/.X" + std::to_string(number) + "-lock";
        const std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
        if (access(lock.c_str(), F_OK) == 0 || access(socket.c_str(), F_OK) == 0)
            continue;
        startServer(number);
    }
    if (!connection)
        throw std::runtime_error("no X server could be started; see " + directory.path() +
                                 "/Xorg.log");
    XSetErrorHandler(ignoreErrors);
    layOut(monitors);

    // A root pixmap that picom paints as the desktop and X shows without picom.
    const Window root = DefaultRootWindow(connection);
    const Pixmap tile = XCreatePixmap(connection, root, 1, 1, DefaultDepth(connection, 0));
    const GC gc = XCreateGC(connection, tile, 0, nullptr);
    XSetForeground(connection, gc, backdrop);
    XFillRectangle(connection, tile, gc, 0, 0, 1, 1);
    XFreeGC(connection, gc);
    for (const char* property : {"_XROOTPMAP_ID", "_XSETROOT_ID"})
        XChangeProperty(connection, root, XInternAtom(connection, property, False), XA_PIXMAP, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(&tile), 1);
    XSetWindowBackgroundPixmap(connection, root, tile);
    // The server draws the pointer into what XGetImage returns; an empty cursor keeps it out.
    const Pixmap empty = XCreatePixmap(connection, root, 1, 1, 1);
    XColor black{};
    const Cursor invisible = XCreatePixmapCursor(connection, empty, empty, &black, &black, 0, 0);
    XDefineCursor(connection, root, invisible);
    XClearWindow(connection, root);
    XSync(connection, False);

    if (!session.windowManager.empty())
        startWindowManager();
    if (!session.compositor.empty())
        startCompositor();
}

void Desktop::layOut(const std::vector<MonitorLayout>& monitors) {
    layout = monitors;
    const auto env = desktopEnvironment(*this);
    std::vector<std::string> command{"/usr/bin/xrandr"};
    for (size_t i = 0; i < monitors.size(); ++i) {
        const MonitorLayout& m = monitors[i];
        const std::string mode = modeName(m), output = "DUMMY" + std::to_string(i);
        if (m.width <= 0 || m.height <= 0) {
            command.insert(command.end(), {"--output", output, "--off"});
            continue;
        }
        if (modes.insert(mode).second) {
            // The dummy driver takes any timing; only the size matters.
            const auto w = std::to_string(m.width), h = std::to_string(m.height);
            runQuietly({"/usr/bin/xrandr", "--newmode", mode, "100", w, std::to_string(m.width + 8),
                        std::to_string(m.width + 16), std::to_string(m.width + 100), h,
                        std::to_string(m.height + 3), std::to_string(m.height + 6),
                        std::to_string(m.height + 10)},
                       env, directory.path());
        }
        if (addedModes.insert(output + " " + mode).second)
            runQuietly({"/usr/bin/xrandr", "--addmode", output, mode}, env, directory.path());
        command.insert(command.end(), {"--output", output, "--mode", mode, "--pos",
                                       std::to_string(m.x) + "x" + std::to_string(m.y)});
    }
    if (runQuietly(command, env, directory.path()) != 0)
        throw std::runtime_error("xrandr could not lay out the monitors");
    // A full query makes the server probe its outputs again, so that clients see them all.
    runQuietly({"/usr/bin/xrandr", "-q"}, env, directory.path());
}

void Desktop::startServer(int number) {
    int ready[2];
    if (pipe(ready) != 0)
        throw std::runtime_error("pipe failed");
    const std::string xorg =
        access("/usr/lib/xorg/Xorg", X_OK) == 0 ? "/usr/lib/xorg/Xorg" : "/usr/bin/Xorg";
    name = ":" + std::to_string(number);
    server =
        spawn({xorg, name, "-config", XORG_DUMMY_CONFIG, "-noreset", "-nolisten", "tcp", "-logfile",
               directory.path() + "/Xorg.log", "-displayfd", std::to_string(ready[1])},
              {}, directory.path() + "/Xorg.out", directory.path() + "/Xorg.err", ready[1]);
    close(ready[1]);
    // The server writes its number here once it accepts clients, or closes the pipe on failure.
    pollfd readable{ready[0], POLLIN, 0};
    char announced[16] = {};
    const bool up = poll(&readable, 1, 20000) == 1 && read(ready[0], announced, 15) > 0;
    close(ready[0]);
    if (up)
        connection = XOpenDisplay(name.c_str());
    if (!connection)
        stop(server);
}

Desktop::~Desktop() {
    stop(compositor);
    stop(windowManager);
    stop(bus);
    if (connection)
        XCloseDisplay(connection);
    stop(server);
}

Window Desktop::mapWindow(int left, int top, int width, int height, uint32_t colour) const {
    XSetWindowAttributes attributes{};
    attributes.background_pixel = colour;
    attributes.event_mask = ButtonPressMask;
    const Window w = XCreateWindow(
        connection, DefaultRootWindow(connection), left, top, unsigned(width), unsigned(height), 0,
        CopyFromParent, InputOutput, CopyFromParent, CWBackPixel | CWEventMask, &attributes);
    XSizeHints hints{};
    hints.flags = USPosition | USSize;
    hints.x = left, hints.y = top, hints.width = width, hints.height = height;
    XSetWMNormalHints(connection, w, &hints);
    XMapRaised(connection, w);
    XSync(connection, False);
    return w;
}

void Desktop::click(int x, int y) const {
    XTestFakeMotionEvent(connection, -1, x, y, 0);
    XTestFakeButtonEvent(connection, 1, True, 0);
    XTestFakeButtonEvent(connection, 1, False, 0);
    XSync(connection, False);
}

void Desktop::killServer(int signal) {
    XCloseDisplay(connection);
    connection = nullptr;
    kill(server, signal);
    waitpid(server, nullptr, 0);
    server = -1;
    // A killed server leaves its lock and its socket behind, which would keep every later desktop
    // of this process from the number.
    const std::string number = name.substr(1);
    unlink(("/tmp/.X" + number + "-lock").c_str());
    unlink(("/tmp/.X11-unix/X" + number).c_str());
    // The compositor and the window manager end by themselves once their server is gone; this
    // only collects them.
    stop(compositor);
    stop(windowManager);
}

void Desktop::pauseServer() const {
    kill(server, SIGSTOP);
}

void Desktop::resumeServer() const {
    kill(server, SIGCONT);
}

std::vector<std::string> desktopEnvironment(const Desktop& desktop,
                                            std::vector<std::string> extra) {
    extra.insert(extra.begin(), "DISPLAY=" + desktop.display());
    return extra;
}
