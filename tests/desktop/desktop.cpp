#include "desktop.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <poll.h>
#include <set>
#include <sstream>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

const std::vector<MonitorSpec> twoMonitors = {{0, 0, 1920, 1080}, {1920, 0, 1920, 1080}};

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
const std::vector<Session> sessions{
    picomAlone,
    {"OpenboxPicom", {"/usr/bin/openbox"}, picom},
    {"Xfwm4", {"/usr/bin/xfwm4", "--compositor=on"}, {}},
    {"Marco", {"/usr/bin/marco", "--composite"}, {}},
    xcompmgrAlone,
};

namespace fs = std::filesystem;

namespace {

using namespace std::chrono_literals;

// A child that has ended must never end the test with it: set once, before any child exists,
// rather than on the first Process, since a Desktop writes to its server and compositor too.
[[maybe_unused]] const bool pipeSignalIgnored = std::signal(SIGPIPE, SIG_IGN) != SIG_ERR;

std::mutex liveMutex;
std::set<ScratchDirectory*> liveDirectories;

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The test process's own environment without anything that points at a display.
std::vector<std::string> cleanEnvironment() {
    std::vector<std::string> result;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        if (entry.rfind("DISPLAY=", 0) == 0 || entry.rfind("WAYLAND_DISPLAY=", 0) == 0 ||
            entry.rfind("GDK_", 0) == 0 || entry.rfind("XAUTHORITY=", 0) == 0)
            continue;
        result.push_back(entry);
    }
    return result;
}

// Forks a child that dies with the test process, so that no server outlives a crashed test.
pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
            const std::string& out, const std::string& err, int keepFd = -1,
            bool quitIgnored = false, int inputFd = -1, const std::vector<int>& closed = {}) {
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // The test's own environment (which carries the sanitizers' options), then the additions.
    std::vector<std::string> entries = cleanEnvironment();
    entries.insert(entries.end(), environment.begin(), environment.end());
    std::vector<char*> env;
    for (const auto& e : entries)
        env.push_back(const_cast<char*>(e.c_str()));
    env.push_back(nullptr);

    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent)
        _exit(127);
    const int in = inputFd >= 0 ? inputFd : open("/dev/null", O_RDONLY);
    const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(in, 0);
    dup2(o, 1);
    dup2(e, 2);
    for (int fd = 3; fd < 1024; ++fd)
        if (fd != keepFd)
            close(fd);
    for (const int fd : closed)
        close(fd);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    signal(SIGQUIT, quitIgnored ? SIG_IGN : SIG_DFL);
    execve(args[0], args.data(), env.data());
    _exit(127);
}

int runQuietly(const std::vector<std::string>& argv, const std::vector<std::string>& env,
               const std::string& directory) {
    const pid_t pid = spawn(argv, env, directory + "/cmd.out", directory + "/cmd.err");
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void stop(pid_t& pid) {
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    kill(pid, SIGCONT); // a stopped process acts on SIGTERM only once it runs again
    for (int i = 0; i < 200; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) {
            pid = -1;
            return;
        }
        std::this_thread::sleep_for(10ms);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = -1;
}

int ignoreErrors(Display*, XErrorEvent*) {
    return 0;
}

std::string modeName(const MonitorSpec& m) {
    return std::to_string(m.width) + "x" + std::to_string(m.height);
}

} // namespace

Rgb rgbOf(uint32_t pixel) {
    return {int(pixel >> 16 & 0xff), int(pixel >> 8 & 0xff), int(pixel & 0xff)};
}

bool near(uint32_t pixel, uint32_t expected, int tolerance) {
    const Rgb a = rgbOf(pixel), b = rgbOf(expected);
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance;
}

uint32_t outlineOver(uint32_t below, double coverage) {
    const Rgb b = rgbOf(below);
    auto mix = [coverage](double top, int under) {
        return uint32_t(top * 255 * coverage + under * (1 - coverage) + 0.5);
    };
    return mix(0.8, b.r) << 16 | mix(0, b.g) << 8 | mix(0, b.b);
}

int footprint(int width, int height) {
    return (width + 2) * (height + 2) - (width - 6) * (height - 6);
}

namespace {

// Whole pixels from `from` to `to` along one axis, rounded outwards or inwards, within the
// window's extent.
std::pair<int, int> wholePixels(double from, double to, bool outwards, int extent) {
    const double a = outwards ? std::floor(from) : std::ceil(from);
    const double b = outwards ? std::ceil(to) : std::floor(to);
    return {int(std::clamp(a, 0.0, double(extent))), int(std::clamp(b, 0.0, double(extent)))};
}

} // namespace

OutlinePixels outlinePixels(int left, int top, int width, int height, int scale, int monitorWidth,
                            int monitorHeight) {
    // The region in logical pixels, cut to whole ones; the 3-pixel stroke is centred on the path
    // one pixel inside it, and so reaches from half a pixel outside the region to two and a half
    // inside. A side of zero length is not stroked: a path flat along one axis reaches no further
    // than its ends along the other, and a path that is a point strokes nothing.
    struct Axis {
        double low, high;
        bool flat;
    };
    auto axis = [](int start, int length, int s) {
        const double a = start / s + 1, b = start / s + length / s - 1;
        return Axis{std::min(a, b), std::max(a, b), a == b};
    };
    const Axis x = axis(left, width, scale), y = axis(top, height, scale);
    if (x.flat && y.flat)
        return {};
    const double reachX = y.flat ? 0 : 1.5, reachY = x.flat ? 0 : 1.5;
    auto box = [](std::pair<int, int> across, std::pair<int, int> down) {
        return Box{across.first, down.first, std::max(0, across.second - across.first),
                   std::max(0, down.second - down.first)};
    };
    OutlinePixels pixels{};
    pixels.outer =
        box(wholePixels(scale * (x.low - reachX), scale * (x.high + reachX), true, monitorWidth),
            wholePixels(scale * (y.low - reachY), scale * (y.high + reachY), true, monitorHeight));
    if (!x.flat && !y.flat)
        pixels.hole =
            box(wholePixels(scale * (x.low + 1.5), scale * (x.high - 1.5), false, monitorWidth),
                wholePixels(scale * (y.low + 1.5), scale * (y.high - 1.5), false, monitorHeight));
    if (pixels.outer.area() == 0 || pixels.hole.area() == 0)
        pixels.hole = {};
    return pixels;
}

bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit,
             std::chrono::microseconds interval) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (condition())
            return true;
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(interval);
    }
}

ScratchDirectory::ScratchDirectory() {
    char pattern[] = "/tmp/rect-overlay-test-XXXXXX";
    if (!mkdtemp(pattern))
        throw std::runtime_error("mkdtemp failed");
    directory = pattern;
    std::lock_guard<std::mutex> lock(liveMutex);
    liveDirectories.insert(this);
}

ScratchDirectory::~ScratchDirectory() {
    {
        std::lock_guard<std::mutex> lock(liveMutex);
        liveDirectories.erase(this);
    }
    if (kept)
        return;
    std::error_code ignored;
    fs::remove_all(directory, ignored);
}

std::vector<std::string> ScratchDirectory::keepLive() {
    std::lock_guard<std::mutex> lock(liveMutex);
    std::vector<std::string> paths;
    for (ScratchDirectory* each : liveDirectories) {
        each->kept = true;
        paths.push_back(each->directory);
    }
    return paths;
}

Desktop::Desktop(const std::vector<MonitorSpec>& monitors, bool composited)
    : Desktop(composited ? picomAlone : bareServer, monitors) {}

Desktop::Desktop(const Session& session, const std::vector<MonitorSpec>& monitors)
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

void Desktop::layOut(const std::vector<MonitorSpec>& monitors) {
    const auto env = desktopEnvironment(*this);
    std::vector<std::string> layout{"/usr/bin/xrandr"};
    for (size_t i = 0; i < monitors.size(); ++i) {
        const MonitorSpec& m = monitors[i];
        const std::string mode = modeName(m), output = "DUMMY" + std::to_string(i);
        if (m.width <= 0 || m.height <= 0) {
            layout.insert(layout.end(), {"--output", output, "--off"});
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
        layout.insert(layout.end(), {"--output", output, "--mode", mode, "--pos",
                                     std::to_string(m.x) + "x" + std::to_string(m.y)});
    }
    if (runQuietly(layout, env, directory.path()) != 0)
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

bool Desktop::composited() const {
    const Atom selection = XInternAtom(connection, "_NET_WM_CM_S0", False);
    return XGetSelectionOwner(connection, selection) != None;
}

std::vector<std::string> Desktop::sessionEnvironment() const {
    // Settings and caches of a private home, and a bus of the desktop's own for the window
    // managers that keep their settings behind one.
    const std::string home = directory.path() + "/home";
    return desktopEnvironment(
        *this, {"HOME=" + home, "XDG_CONFIG_HOME=" + home + "/config",
                "XDG_CACHE_HOME=" + home + "/cache", "XDG_DATA_HOME=" + home + "/data",
                "DBUS_SESSION_BUS_ADDRESS=unix:path=" + directory.path() + "/bus",
                "GSETTINGS_BACKEND=memory"});
}

void Desktop::startWindowManager() {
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
    // _NET_WM_CM_S0, a little later.
    const bool announced = waitFor(
        [&] {
            const Window owner = XGetSelectionOwner(connection, selection);
            return owner != None && owner != previous &&
                   (!session.compositor.empty() || composited());
        },
        20s);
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

void Desktop::restartSession() {
    if (!session.windowManager.empty())
        startWindowManager();
    if (!session.compositor.empty()) {
        stopCompositor();
        startCompositor();
    }
}

// picom's xrender backend paints straight onto the screen, clearing each area to black before
// it paints the windows there, so a read in the middle of a frame may see black. Reads are
// repeated until two in a row agree.
template <typename Read> auto settled(Read read) {
    auto last = read();
    for (int i = 0; i < 20; ++i) {
        auto next = read();
        if (next == last)
            break;
        last = next;
    }
    return last;
}

uint32_t Desktop::pixel(int x, int y) const {
    return settled([&] {
        XImage* image =
            XGetImage(connection, DefaultRootWindow(connection), x, y, 1, 1, AllPlanes, ZPixmap);
        if (!image)
            return uint32_t{0xffffffff};
        const uint32_t value = XGetPixel(image, 0, 0) & 0xffffff;
        XDestroyImage(image);
        return value;
    });
}

int Desktop::changedPixels(int x, int y, int width, int height) const {
    return settled([&] {
        XImage* image = XGetImage(connection, DefaultRootWindow(connection), x, y, unsigned(width),
                                  unsigned(height), AllPlanes, ZPixmap);
        if (!image)
            return -1;
        int changed = 0;
        for (int row = 0; row < height; ++row)
            for (int column = 0; column < width; ++column)
                changed += !near(uint32_t(XGetPixel(image, column, row)) & 0xffffff, backdrop);
        XDestroyImage(image);
        return changed;
    });
}

std::vector<Window> Desktop::overlays() const {
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    std::vector<Window> result;
    if (!XQueryTree(connection, DefaultRootWindow(connection), &root, &parent, &children, &count))
        return result;
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes a;
        if (XGetWindowAttributes(connection, children[i], &a) && a.override_redirect &&
            a.depth == 32 && a.map_state == IsViewable)
            result.push_back(children[i]);
    }
    XFree(children);
    return result;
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

bool Desktop::viewable(const std::vector<Window>& windows) const {
    for (const Window w : windows) {
        XWindowAttributes a;
        if (!XGetWindowAttributes(connection, w, &a) || a.map_state != IsViewable)
            return false;
    }
    return true;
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

std::vector<std::string> overlayCommand(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), RECT_OVERLAY_BINARY);
    return arguments;
}

std::vector<std::string> clientCommand(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), OVERLAY_CLIENT_BINARY);
    return arguments;
}

Process::Process(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                 bool quitIgnored, const std::vector<int>& closedStreams) {
    int input[2];
    if (pipe2(input, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    child = spawn(argv, environment, directory.path() + "/out", directory.path() + "/err", -1,
                  quitIgnored, input[0], closedStreams);
    close(input[0]);
    inputFd = input[1];
}

void Process::send(const std::string& line) const {
    const std::string text = line + "\n";
    if (write(inputFd, text.data(), text.size()) != ssize_t(text.size()))
        throw std::runtime_error("could not write to the process");
}

Process::~Process() {
    close(inputFd);
    if (!ended) {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
    }
}

bool Process::running() {
    if (ended)
        return false;
    if (waitpid(child, &status, WNOHANG) == child)
        ended = true;
    return !ended;
}

void Process::signal(int number) const {
    if (!ended)
        kill(child, number);
}

namespace {

// The value of a "Key:   value" line of a /proc status file, or "" without one.
std::string fieldOf(std::istream& status, const std::string& key) {
    const std::string prefix = key + ":";
    for (std::string line; std::getline(status, line);)
        if (line.rfind(prefix, 0) == 0)
            return line.substr(prefix.size());
    return "";
}

} // namespace

std::string Process::statusField(const std::string& key) const {
    std::ifstream status("/proc/" + std::to_string(child) + "/status");
    return fieldOf(status, key);
}

long Process::residentKilobytes() const {
    const std::string resident = statusField("VmRSS");
    return resident.empty() ? -1 : std::stol(resident);
}

bool Process::catches(int number) const {
    const std::string caught = statusField("SigCgt");
    return !caught.empty() && std::stoull(caught, nullptr, 16) >> (number - 1) & 1;
}

int Process::wait(std::chrono::milliseconds limit) {
    if (!waitFor([this] { return !running(); }, limit)) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        ended = true;
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Process::out() const {
    return readFile(directory.path() + "/out");
}
size_t Process::lines(const std::string& word) const {
    std::istringstream text(out());
    size_t count = 0;
    // A line still being written, with no newline yet, does not count.
    for (std::string line; std::getline(text, line);)
        count += line == word && !text.eof();
    return count;
}

std::string Process::err() const {
    return readFile(directory.path() + "/err");
}

namespace {

// Sums what read() takes from one file of each of the process's threads.
template <typename Read> long long sumOverThreads(pid_t pid, const char* file, Read read) {
    long long total = 0;
    const fs::path tasks = "/proc/" + std::to_string(pid) + "/task";
    std::error_code error;
    for (const auto& task : fs::directory_iterator(tasks, error)) {
        std::ifstream in(task.path() / file);
        total += read(in);
    }
    return total;
}

} // namespace

std::chrono::nanoseconds cpuTimeOf(pid_t pid) {
    // The first field of schedstat is the time on the CPU, in nanoseconds.
    return std::chrono::nanoseconds(sumOverThreads(pid, "schedstat", [](std::istream& in) {
        long long ns = 0;
        return in >> ns ? ns : 0;
    }));
}

long Process::wakeUps() const {
    return long(sumOverThreads(child, "status", [](std::istream& in) {
        const std::string switches = fieldOf(in, "voluntary_ctxt_switches");
        return switches.empty() ? 0LL : std::stoll(switches);
    }));
}
