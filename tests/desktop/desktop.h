// A private headless desktop for the tests: Xorg with the dummy driver, RandR monitors, picom,
// and the means to read the composited screen, click, and run rect-overlay on it.
#pragma once

#include <chrono>
#include <csignal>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <set>
#include <string>
#include <sys/types.h>
#include <vector>

// Xlib's own names, without its macros, which clash with those of the test framework.
typedef struct _XDisplay Display;
typedef unsigned long Window;

struct MonitorSpec {
    int x, y, width, height;
};

// Two 1920x1080 monitors side by side, the layout most tests use.
extern const std::vector<MonitorSpec> twoMonitors;

// The colour of the root window (and so of the bare desktop): a mid blue.
constexpr uint32_t backdrop = 0x3366cc;

struct Rgb {
    int r, g, b;
};
Rgb rgbOf(uint32_t pixel);
// Whether two colours differ by at most tolerance in every channel.
bool near(uint32_t pixel, uint32_t expected, int tolerance = 4);
// The colour of the outline, 0.8 red at the given coverage, over the backdrop.
uint32_t outlineOver(uint32_t below, double coverage);

// How long a test waits for an outcome before it calls it missing. Generous on purpose: a busy
// machine may take seconds for what takes milliseconds on an idle one, and a test waits only as
// long as the outcome takes.
constexpr std::chrono::milliseconds patience{10000};

// The pixels that a 3-pixel outline of a width x height region touches at scale 1: from half a
// pixel outside the border to two and a half inside it.
int footprint(int width, int height);

// A rectangle of device pixels.
struct Box {
    int x, y, width, height;
    int area() const { return width > 0 && height > 0 ? width * height : 0; }
};
// The device pixels that a 3-pixel outline of a region touches on a window that covers a monitor
// at its top left corner: those of the outer box that the hole inside it leaves. The region is
// given in device pixels, as the program takes it, and the monitor's size in device pixels too.
struct OutlinePixels {
    Box outer, hole;
    int area() const { return outer.area() - hole.area(); }
};
OutlinePixels outlinePixels(int left, int top, int width, int height, int scale, int monitorWidth,
                            int monitorHeight);

// Polls every interval until the condition holds or the time is up; true when it held.
bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit = patience,
             std::chrono::microseconds interval = std::chrono::milliseconds(20));

// A duration in milliseconds, for messages that people read.
template <typename Duration> double milliseconds(Duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// A fresh private directory under /tmp, removed with everything in it when this goes, however
// the test that made it ends, unless keepLive() was called while it existed.
class ScratchDirectory {
  public:
    ScratchDirectory();
    ~ScratchDirectory();
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    const std::string& path() const { return directory; }
    // Keeps this directory for a person to read, as keepLive() does.
    void keep() { kept = true; }

    // Keeps every directory that exists now (the server's log, the compositor's, the programs'
    // output) for a person to read after a failure; returns their paths.
    static std::vector<std::string> keepLive();

  private:
    std::string directory;
    bool kept = false;
};

// What runs on a desktop besides the X server: a window manager, a compositor, or a window
// manager that composites itself. An empty command runs nothing.
struct Session {
    const char* name;
    std::vector<std::string> windowManager; // takes over from a running one with --replace
    std::vector<std::string> compositor;
};

void PrintTo(const Session& session, std::ostream* os);

// picom with its xrender backend and no window manager: what most tests run on.
extern const Session picomAlone;
// picom with its glx backend (Mesa's software GL here) and no window manager.
extern const Session picomGlxAlone;
// xcompmgr alone, which follows a screen that changes size.
extern const Session xcompmgrAlone;
// No window manager and no compositor.
extern const Session bareServer;
// The desktops the overlay is checked on.
extern const std::vector<Session> sessions;

class Desktop {
  public:
    explicit Desktop(const std::vector<MonitorSpec>& monitors = twoMonitors,
                     bool composited = true);
    explicit Desktop(const Session& session,
                     const std::vector<MonitorSpec>& monitors = twoMonitors);
    ~Desktop();
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;

    const std::string& display() const { return name; }
    Display* x() const { return connection; }

    // The session's own compositor, which must be a separate program.
    void startCompositor();
    void stopCompositor();
    bool composited() const;
    // The X server's and the compositor's processes, for their CPU time.
    pid_t serverProcess() const { return server; }
    pid_t compositorProcess() const { return compositor; }
    // Replaces the window manager with a fresh one and starts the compositor again, as a user
    // does after changing their settings; returns once the new ones have taken the screen.
    void restartSession();
    // Drives outputs DUMMY0, DUMMY1, ... with xrandr, one monitor each, in the order given; a
    // monitor of no size turns its output off.
    void layOut(const std::vector<MonitorSpec>& monitors);

    uint32_t pixel(int x, int y) const;
    // How many pixels of the area differ from the bare desktop.
    int changedPixels(int x, int y, int width, int height) const;
    // Every override-redirect, viewable window of depth 32 directly under the root.
    std::vector<Window> overlays() const;
    // Maps a plain window of one colour that takes button presses, raised, at the position the
    // user asked for (which window managers keep); its frame may lie above and left of it.
    Window mapWindow(int left, int top, int width, int height, uint32_t colour) const;
    // Whether every one of the windows is mapped and viewable.
    bool viewable(const std::vector<Window>& windows) const;
    // Clicks button 1 at a root position through XTEST.
    void click(int x, int y) const;
    // Ends the X server itself with the signal, as when a session ends (SIGTERM) or the server
    // crashes (SIGKILL) under a running program.
    void killServer(int signal = SIGTERM);
    // Stops and continues the X server, so that a client's start-up can be held at its first
    // round trip for as long as a test needs.
    void pauseServer() const;
    void resumeServer() const;

  private:
    void startServer(int number);
    void startWindowManager();
    // Whether the window manager takes on a window of its own: it maps and manages a probe.
    bool managesAWindow();
    // The child of the root that holds the window: its frame, or the window itself.
    Window topLevelOf(Window w) const;
    std::vector<std::string> sessionEnvironment() const;

    ScratchDirectory directory;
    Session session;
    std::string name;
    std::set<std::string> modes, addedModes; // what xrandr has been told of
    pid_t server = -1;
    pid_t bus = -1;
    pid_t windowManager = -1;
    pid_t compositor = -1;
    Display* connection = nullptr;
};

// CPU time used so far by all threads of a process, as the scheduler counts it.
std::chrono::nanoseconds cpuTimeOf(pid_t pid);

// A process run with the test's environment less anything that names a display, plus the given
// entries; its output is captured in files. The standard descriptors listed in closedStreams
// start closed, as a careless parent may leave them.
class Process {
  public:
    Process(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
            bool quitIgnored = false, const std::vector<int>& closedStreams = {});
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    pid_t pid() const { return child; }
    bool running();
    void signal(int number) const;
    // The value of a field of /proc/<pid>/status, such as "VmRSS", or "" without one.
    std::string statusField(const std::string& key) const;
    // Its resident memory (VmRSS), or -1 once it has ended.
    long residentKilobytes() const;
    // Whether the process has installed a handler for the signal.
    bool catches(int number) const;
    // Writes a line to the process's standard input.
    void send(const std::string& line) const;
    // Waits for the process to end and returns its exit status, or -1 after a time-out (the
    // process is then killed) or for a death by signal.
    int wait(std::chrono::milliseconds limit = patience);
    std::string out() const;
    // How many lines of its standard output so far are exactly the word.
    size_t lines(const std::string& word) const;
    std::string err() const;
    // CPU time used so far by all its threads, as the scheduler counts it.
    std::chrono::nanoseconds cpuTime() const { return cpuTimeOf(child); }
    // Voluntary context switches of all its threads: how often it went to sleep.
    long wakeUps() const;

  private:
    ScratchDirectory directory;
    pid_t child = -1;
    int inputFd = -1;
    int status = -1;
    bool ended = false;
};

// The environment entries that point a process at the desktop, and the extra ones.
std::vector<std::string> desktopEnvironment(const Desktop& desktop,
                                            std::vector<std::string> extra = {});

// The command lines of rect-overlay and of the test client with the given arguments.
std::vector<std::string> overlayCommand(std::vector<std::string> arguments);
std::vector<std::string> clientCommand(std::vector<std::string> arguments);
