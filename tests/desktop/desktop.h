// A private headless desktop for the tests: Xorg with the dummy driver, RandR monitors, a
// session of window manager and compositor, and the means to read the composited screen, click,
// and run rect-overlay on it. The harness's parts:
//   process.h      scratch directories, the programs a test runs, waits for outcomes
//   proc_status.h  what /proc tells of a process
//   desktop.cpp    the X server: its start, its monitors, input, its end
//   sessions.cpp   the sessions: window managers, compositors, and when each is ready
//   screen.h       colours and the pixels an outline touches; screen.cpp reads the screen
//   fake_display.h displays that never answer, stall, or die right after the set-up
#pragma once

#include "fake_display.h"
#include "process.h"
#include "screen.h"

#include <csignal>
#include <cstdint>
#include <iosfwd>
#include <set>
#include <string>
#include <sys/types.h>
#include <vector>

// Xlib's own names, without its macros, which clash with those of the test framework.
typedef struct _XDisplay Display;
typedef unsigned long Window;

struct MonitorLayout {
    int x, y, width, height;
};

// Two 1920x1080 monitors side by side, the layout most tests use.
extern const std::vector<MonitorLayout> twoMonitors;

// What runs on a desktop besides the X server: a window manager, a compositor, or a window
// manager that composites itself. An empty command runs nothing.
struct Session {
    const char* name;
    std::vector<std::string> windowManager; // takes over from a running one with --replace
    std::vector<std::string> compositor;
    // How a user restarts the window manager in place, when not by starting a new one
    // (i3-msg restart); it must give up WM_S0 and take it again.
    std::vector<std::string> restart = {};
    // Whether the window manager restacks a client's frame when the client raises itself; i3
    // leaves floating windows where they are and raises one only when it is activated.
    bool followsClientRaise = true;
    // Whether the window manager owns the screen's look as it starts (mutter): it sets every
    // output to its preferred mode, having no monitors.xml that could name the dummy's outputs,
    // and paints a background of its own. The layout is then set again, and a desktop window of
    // the backdrop's colour covers the background.
    bool ownsTheScreen = false;
    // Entries added to the environment of the window manager and the compositor.
    std::vector<std::string> environment = {};
};

void PrintTo(const Session& session, std::ostream* os);

// picom with its xrender backend and no window manager: what most tests run on.
extern const Session picomAlone;
// picom with its glx backend (Mesa's software GL here) and no window manager.
extern const Session picomGlxAlone;
// picom with its xrender backend and its shadows on.
extern const Session picomShadows;
// xcompmgr alone, which follows a screen that changes size.
extern const Session xcompmgrAlone;
// No window manager and no compositor.
extern const Session bareServer;
// mutter in its X11 mode, window manager and compositor in one.
extern const Session mutterAlone;
// The desktops the overlay is checked on.
extern const std::vector<Session> sessions;

class Desktop {
  public:
    explicit Desktop(const std::vector<MonitorLayout>& monitors = twoMonitors,
                     bool composited = true);
    explicit Desktop(const Session& session,
                     const std::vector<MonitorLayout>& monitors = twoMonitors);
    ~Desktop();
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;

    const std::string& display() const { return name; }
    const Session& running() const { return session; }
    Display* x() const { return connection; }

    // The session's own compositor, which must be a separate program.
    void startCompositor();
    void stopCompositor();
    bool composited() const;
    // Takes the compositing manager's selection from the running compositor for a window of the
    // harness's own, as a compositor that replaces another does, and returns once the compositor
    // has given the screen up and ended. Nothing composites then, though the screen counts as
    // composited.
    void takeScreenFromCompositor();
    // Starts the window manager of another session, one that composites, which takes the screen
    // from whoever holds the compositing manager's selection, and returns once it has.
    void takeOver(const Session& next);
    // The X server's and the compositor's processes, for their CPU time.
    pid_t serverProcess() const { return server; }
    pid_t compositorProcess() const { return compositor; }
    pid_t windowManagerProcess() const { return windowManager; }
    // Replaces the window manager with a fresh one and starts the compositor again, as a user
    // does after changing their settings; returns once the new ones have taken the screen.
    void restartSession();
    // Restarts the window manager alone: in place, as the session's restart command does it, or
    // as a fresh one that replaces it.
    void restartWindowManager();
    // Drives outputs DUMMY0, DUMMY1, ... with xrandr, one monitor each, in the order given; a
    // monitor of no size turns its output off.
    void layOut(const std::vector<MonitorLayout>& monitors);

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
    // Returns once the window manager has taken WM_S0 and, if it composites, _NET_WM_CM_S0 from
    // the owner it had before (None at a desktop's start).
    void startWindowManager(unsigned long compositorBefore = 0);
    unsigned long compositorOwner() const;
    // Whether the window manager takes on a window of its own: it maps and manages a probe.
    bool managesAWindow();
    // The child of the root that holds the window: its frame, or the window itself.
    Window topLevelOf(Window w) const;
    std::vector<std::string> sessionEnvironment() const;
    // Maps the desktop window of a window manager that owns the screen, once.
    void coverBackground();

    ScratchDirectory directory;
    Session session;
    std::string name;
    std::set<std::string> modes, addedModes; // what xrandr has been told of
    std::vector<MonitorLayout> layout;       // as last laid out
    Window background = 0;                   // the desktop window over the manager's own
    pid_t server = -1;
    pid_t bus = -1;
    pid_t windowManager = -1;
    pid_t compositor = -1;
    Display* connection = nullptr;
};

// The environment entries that point a process at the desktop, and the extra ones.
std::vector<std::string> desktopEnvironment(const Desktop& desktop,
                                            std::vector<std::string> extra = {});
