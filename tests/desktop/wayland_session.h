// A private headless Wayland session for the tests: sway (which offers the layer shell), weston
// (which does not), each with XWayland, or KWin (the layer shell and fractional-scale-v1), run as
// an unprivileged user, since sway refuses root, with a runtime directory of its own.
#pragma once

#include "desktop.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

// nestedSway: a sway on the wayland backend inside a headless one, with two outputs of 1280x720
// side by side that are floating windows of the outer sway; closing such a window removes the
// output, which headless outputs cannot be. kwin: KWin on its X11 windowed backend, its one
// output a window of a headless Xorg, with no XWayland.
enum class Compositor { sway, weston, nestedSway, kwin };

// Started under load, a compositor and its clients may take seconds.
constexpr std::chrono::seconds compositorPatience{30};

// An output: its position in the layout in logical pixels, its mode in device pixels, its scale.
struct OutputLayout {
    int x, y, width, height;
    double scale;
};

// Two 1920x1080 outputs side by side at scale 1, as the X11 tests' two monitors.
extern const std::vector<OutputLayout> twoOutputs;

// What the compositor shows of an area, in device pixels of the layout.
struct Screenshot {
    int x = 0, y = 0, width = 0, height = 0;
    std::vector<uint32_t> pixels; // 0xRRGGBB, row by row; empty when the grab failed
    Screenshot() = default;
    // An area of black pixels, to be filled.
    Screenshot(int x, int y, int width, int height)
        : x(x), y(y), width(width), height(height), pixels(size_t(width) * size_t(height)) {}
    uint32_t pixel(int px, int py) const;
    bool operator==(const Screenshot& o) const { return pixels == o.pixels; }
};

class WaylandSession {
  public:
    // weston has one output, 1920x1080 at scale 1; KWin as many as given, all of the first's
    // size and scale, side by side from 0, 0; sway all of them.
    explicit WaylandSession(Compositor compositor,
                            const std::vector<OutputLayout>& outputs = twoOutputs);
    ~WaylandSession();
    WaylandSession(const WaylandSession&) = delete;
    WaylandSession& operator=(const WaylandSession&) = delete;

    // The command line that runs argv as the session's user, in the session's environment (its
    // runtime directory, its Wayland display and XWayland's X display) plus the given entries;
    // an entry "-NAME" takes NAME out of it.
    std::vector<std::string> command(std::vector<std::string> argv,
                                     const std::vector<std::string>& environment = {}) const;

    // The area at device pixels x, y of the layout, as grim reads it under sway,
    // weston-screenshooter under weston, or as the window that shows KWin's output holds it.
    Screenshot grab(int x, int y, int width, int height) const;
    // The whole output at the given scale, as grim reads it: at the output's own scale, its
    // device pixels, the first at 0, 0.
    Screenshot grabOutput(const std::string& name, double outputScale) const;
    // The processes of the session's user with the given command name that run in this
    // session's runtime directory, other than the session's own bus.
    std::vector<pid_t> processesNamed(const std::string& name) const;
    // Clicks button 1 at a device pixel of the layout with a virtual pointer (sway only); true
    // once sway has taken the click.
    bool click(int x, int y);
    // The X windows at the top of XWayland's stacking, one xwininfo line each.
    std::vector<std::string> xWindows() const;
    // Ends the compositor with the signal, as when a session ends or crashes under a program.
    void killCompositor(int signal);
    // Stops and continues the compositor, as one that is busy or swapped out: it takes
    // connections and answers nothing until it continues.
    void pauseCompositor() const;
    void resumeCompositor() const;
    // Runs swaymsg with the arguments; true when it succeeded.
    bool swaymsg(std::vector<std::string> arguments) const;
    // Sets a KWin output's scale (its first is X11-0) as Plasma's display settings do, with
    // kscreen-doctor; true when it succeeded.
    bool setKwinScale(const std::string& output, double scale) const;
    // What swaymsg with the arguments prints, "" when it failed.
    std::string swaymsgOutput(std::vector<std::string> arguments) const;
    // Closes the window of the nested sway's output: the output goes.
    bool closeNestedOutput(const std::string& name) const;

  private:
    // A headless sway with the outputs, or a nested one inside it.
    void startSway(const std::vector<OutputLayout>& outputs, bool nestedInside);
    void startNested();
    // Makes and places sway's outputs, the first of which its headless backend starts with.
    void layOutOutputs(const std::vector<OutputLayout>& outputs);
    // The virtual pointer that clicks for the tests, over the whole layout.
    void startPointer();
    void startWeston();
    void startKwin(const std::vector<OutputLayout>& outputs);
    Screenshot grabWithGrim(int x, int y, int width, int height) const;
    Screenshot grabKwinWindow(int x, int y, int width, int height) const;
    Screenshot grabWithScreenshooter(int x, int y, int width, int height) const;
    std::string path(const std::string& name) const { return directory.path() + "/" + name; }
    int run(std::vector<std::string> argv, std::string* out = nullptr) const;

    ScratchDirectory directory;
    uid_t uid;
    gid_t gid;
    int scale = 1;
    int layoutWidth = 0, layoutHeight = 0; // logical pixels
    std::string busAddress, waylandDisplay, swaySocket, xDisplay;
    std::string outerSwaySocket;               // the headless sway's, under a nested one
    std::map<std::string, std::string> copies; // the project's programs, as the user runs them
    std::unique_ptr<Process> bus;
    std::unique_ptr<Process> compositor;
    std::unique_ptr<Process> nested;
    std::unique_ptr<Process> pointer;
    std::unique_ptr<Desktop> kwinHost; // the X server whose window shows KWin's output
    int clicks = 0;
    bool weston = false;
};

// The command line of the test's plain Wayland window, filled with the colour.
std::vector<std::string> windowCommand(uint32_t rgb);
