// What real desktops do under a running overlay: the compositor going and coming back, and
// display backends that cannot place a window.
#include "desktop.h"
#include "outline_probes.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <atomic>
#include <csignal>
#include <memory>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

const std::vector<std::string> region{"-p", "100x50", "-s", "200x100"};
constexpr uint32_t plain = 0x208020;

bool shows(const Desktop& desktop, int x, int y, uint32_t colour) {
    return near(desktop.pixel(x, y), colour);
}

// Blended, the half-covered pixel just outside the region's left edge is half outline, half
// desktop; drawn straight onto the screen it is the window's own premultiplied pixel, half red
// over black.
bool blended(const Desktop& desktop) {
    return near(desktop.pixel(99, 100), outlineOver(backdrop, 0.5), 12);
}
bool drawnStraight(const Desktop& desktop) {
    return near(desktop.pixel(99, 100), outlineOver(0, 0.5), 12);
}

// The outline's pixels and nothing else of the screen differ from the bare desktop.
bool onlyTheOutlineShows(const Desktop& desktop) {
    return shows(desktop, 100, 100, outlineOver(backdrop, 1)) &&
           desktop.changedPixels(0, 0, 1920, 1080) == footprint(200, 100) &&
           desktop.changedPixels(1920, 0, 1920, 1080) == 0;
}

// Regressions: with the compositor gone the outline went with it, and on its return the whole
// monitor showed black until the compositor painted its first frame.
TEST(Compositor, LossKeepsJustTheOutlineAndReturnBlendsItAgain) {
    Desktop desktop;
    Process program(overlayCommand(region), desktopEnvironment(desktop));
    ASSERT_TRUE(waitFor([&] { return blended(desktop) && onlyTheOutlineShows(desktop); }, 20s))
        << program.err();
    for (int round = 0; round < 2; ++round) {
        desktop.stopCompositor();
        EXPECT_TRUE(
            waitFor([&] { return drawnStraight(desktop) && onlyTheOutlineShows(desktop); }, 20s))
            << "round " << round << ": " << desktop.changedPixels(0, 0, 1920, 1080)
            << " pixels differ from the desktop, the outline has " << footprint(200, 100);
        desktop.startCompositor();
        EXPECT_TRUE(waitFor([&] { return blended(desktop) && onlyTheOutlineShows(desktop); }, 20s))
            << "round " << round;
    }
    program.signal(SIGQUIT);
    EXPECT_EQ(program.wait(), 0);
    EXPECT_EQ(program.err(), "");
}

TEST(Compositor, RestartsNeverShowBlackAwayFromTheOutline) {
    Desktop desktop;
    Process program(overlayCommand(region), desktopEnvironment(desktop));
    ASSERT_TRUE(waitFor([&] { return blended(desktop) && onlyTheOutlineShows(desktop); }, 20s))
        << program.err();
    // Single reads on a connection of its own, every few milliseconds: a black frame of the
    // whole monitor lasts far longer than that.
    std::atomic<bool> done{false};
    int samples = 0, black = 0;
    std::thread sampler([&] {
        Display* x = XOpenDisplay(desktop.display().c_str());
        const Window root = DefaultRootWindow(x);
        while (!done) {
            for (const auto& [px, py] : {std::pair{1000, 700}, std::pair{5, 1075},
                                         std::pair{1900, 20}, std::pair{200, 100}}) {
                XImage* image = XGetImage(x, root, px, py, 1, 1, AllPlanes, ZPixmap);
                black += image && near(uint32_t(XGetPixel(image, 0, 0)) & 0xffffff, 0);
                if (image)
                    XDestroyImage(image);
                ++samples;
            }
            std::this_thread::sleep_for(2ms);
        }
        XCloseDisplay(x);
    });
    for (int round = 0; round < 4; ++round) {
        desktop.stopCompositor();
        EXPECT_TRUE(waitFor([&] { return drawnStraight(desktop); }, 20s)) << "round " << round;
        desktop.startCompositor();
        EXPECT_TRUE(waitFor([&] { return blended(desktop); }, 20s)) << "round " << round;
    }
    done = true;
    sampler.join();
    EXPECT_EQ(black, 0) << "black in " << black << " of " << samples << " samples";
}

// A Wayland display that takes the connection and never answers is the session's compositor, only
// slow: the program says it waits for it and never turns to the X display beside it, where under
// a real session (XWayland) its window would take the clicks meant for Wayland windows.
TEST(Backend, AWaylandDisplayThatNeverAnswersIsWaitedForAndX11LeftAlone) {
    Desktop desktop;
    const FakeDisplay wayland(FakeDisplay::silentWayland);
    Process program(overlayCommand(region), desktopEnvironment(desktop, wayland.environment()));
    const std::string waiting = "rect-overlay: display does not answer; waiting for it\n";
    ASSERT_TRUE(waitFor([&] { return program.err() == waiting; }, 20s)) << program.err();
    std::this_thread::sleep_for(1s);
    EXPECT_TRUE(desktop.overlays().empty()) << "the outline went to X11";
    program.signal(SIGQUIT);
    EXPECT_EQ(program.wait(), 0);
    EXPECT_EQ(program.err(), waiting);
}

// ---- display-side failures: one message, nothing on screen, running until SIGQUIT ----

enum class Setting {
    noDisplay,     // no display named at all
    absentWayland, // an X display, but GDK_BACKEND names a Wayland display that is not there
    broadway,      // a backend that cannot place windows at screen coordinates
    notComposited, // an X display with no compositing manager
};

struct FailureCase {
    const char* name;
    Setting setting;
    const char* message;
};

void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

// A broadway display of its own, on a port and number spread by process id like the X servers.
class Broadway {
  public:
    Broadway()
        : number(":" + std::to_string(100 + getpid() % 20000)),
          daemon({"/usr/bin/broadwayd", "--address", "127.0.0.1", "--port",
                  std::to_string(20000 + getpid() % 20000), number},
                 environment()) {}
    ~Broadway() {
        daemon.signal(SIGTERM);
        daemon.wait();
    }
    bool listening() const { return daemon.out().find("Listening") != std::string::npos; }
    std::vector<std::string> environment() const {
        return {"XDG_RUNTIME_DIR=" + runtime.path(), "BROADWAY_DISPLAY=" + number,
                "GDK_BACKEND=broadway"};
    }

  private:
    const ScratchDirectory runtime; // private, as XDG_RUNTIME_DIR must be
    const std::string number;
    Process daemon;
};

// Started on a screen with no compositor, the program says so once and shows the outline as
// soon as one starts.
TEST(Compositor, OneStartedAfterTheProgramBringsTheOutline) {
    Desktop desktop(picomAlone);
    desktop.stopCompositor();
    Process program(overlayCommand(region), desktopEnvironment(desktop));
    ASSERT_TRUE(waitFor([&] { return !program.err().empty(); }));
    desktop.startCompositor();
    EXPECT_TRUE(waitFor([&] { return onlyTheOutlineShows(desktop) && blended(desktop); }))
        << "changed pixels: " << desktop.changedPixels(0, 0, 1920, 1080);
    program.signal(SIGQUIT);
    EXPECT_EQ(program.wait(), 0);
    EXPECT_EQ(program.err(), "rect-overlay: screen is not composited\n");
}

// A compositor that takes the screen straight from another, with no moment without one, is no
// change at all to GDK, and it may leave out the windows it finds mapped: xfwm4 draws no
// override-redirect window that was mapped before it started compositing. Of the compositors here,
// mutter, kwin_x11 and compiz take the selection from whoever holds it, but they draw the windows
// they find; xfwm4 takes it only while no one holds it. So the harness takes the selection from
// picom, which gives the screen up and ends, and xfwm4, which does not see the harness's hold
// (selection_looks_free.c), takes it straight from the harness and draws the screen.
Session xfwm4BlindToTheHolder() {
    Session xfwm4{"Xfwm4", {"/usr/bin/xfwm4", "--compositor=on"}, {}};
    xfwm4.environment = {"LD_PRELOAD=" SELECTION_LOOKS_FREE_LIBRARY};
    return xfwm4;
}

TEST(Compositor, OneThatTakesTheScreenStraightFromAnotherShowsTheOutline) {
    Desktop desktop(picomAlone);
    Process program(overlayCommand(region), desktopEnvironment(desktop));
    ASSERT_TRUE(waitFor([&] { return blended(desktop) && onlyTheOutlineShows(desktop); }, 20s))
        << program.err();
    desktop.takeScreenFromCompositor();
    // Nothing composites while the harness holds the selection.
    EXPECT_TRUE(
        waitFor([&] { return drawnStraight(desktop) && onlyTheOutlineShows(desktop); }, 20s))
        << "changed pixels: " << desktop.changedPixels(0, 0, 1920, 1080);
    desktop.takeOver(xfwm4BlindToTheHolder());
    EXPECT_TRUE(waitFor([&] { return blended(desktop) && onlyTheOutlineShows(desktop); }, 30s))
        << "under xfwm4 the pixel half covered at 99,100 is " << std::hex << desktop.pixel(99, 100)
        << ", at 100,100 " << desktop.pixel(100, 100) << std::dec
        << "; changed pixels: " << desktop.changedPixels(0, 0, 1920, 1080) << ", the outline has "
        << footprint(200, 100);
    // On top of a window that xfwm4 frames and raises, and the clicks go through to it.
    const Window w = desktop.mapWindow(20, 0, 1300, 900, plain);
    ASSERT_TRUE(waitFor([&] { return near(desktop.pixel(200, 100), plain); }));
    EXPECT_TRUE(waitFor([&] { return shows(desktop, scaleOneProbes(0), plain); }))
        << "the outline must show over a window mapped over it";
    desktop.click(100, 100);
    XEvent event;
    EXPECT_TRUE(waitFor([&] {
        return XCheckTypedWindowEvent(desktop.x(), w, ButtonPress, &event);
    })) << "the click on the outline did not reach the window below";
    program.signal(SIGQUIT);
    EXPECT_EQ(program.wait(), 0);
    EXPECT_EQ(program.err(), "");
}

class DisplaySideFailure : public testing::TestWithParam<FailureCase> {};

TEST_P(DisplaySideFailure, SaysWhyOnceShowsNothingAndRunsUntilTheSignal) {
    const FailureCase& c = GetParam();
    std::unique_ptr<Desktop> desktop;
    std::unique_ptr<Broadway> broadway;
    std::vector<std::string> environment;
    switch (c.setting) {
    case Setting::noDisplay:
        break;
    case Setting::absentWayland:
        desktop = std::make_unique<Desktop>();
        environment =
            desktopEnvironment(*desktop, {"GDK_BACKEND=wayland", "WAYLAND_DISPLAY=wayland-none",
                                          "XDG_RUNTIME_DIR=/nonexistent"});
        break;
    case Setting::broadway:
        broadway = std::make_unique<Broadway>();
        ASSERT_TRUE(waitFor([&] { return broadway->listening(); }));
        environment = broadway->environment();
        break;
    case Setting::notComposited:
        desktop = std::make_unique<Desktop>(bareServer);
        environment = desktopEnvironment(*desktop);
        break;
    }
    Process program(overlayCommand(region), environment);
    ASSERT_TRUE(waitFor([&] { return !program.err().empty(); }));
    // Past a few of main's timed waits, and long enough for a window to have shown.
    std::this_thread::sleep_for(1500ms);
    EXPECT_TRUE(program.running());
    EXPECT_EQ(program.err(), std::string("rect-overlay: ") + c.message + "\n");
    if (desktop) {
        EXPECT_TRUE(desktop->overlays().empty());
        EXPECT_TRUE(near(desktop->pixel(100, 100), backdrop));
    }
    program.signal(SIGQUIT);
    EXPECT_EQ(program.wait(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DisplaySideFailure,
    testing::Values(
        FailureCase{"NoDisplay", Setting::noDisplay, "failed gdk_init_check"},
        FailureCase{"GdkBackendStillWins", Setting::absentWayland, "failed gdk_init_check"},
        FailureCase{"BackendCannotPlaceWindows", Setting::broadway,
                    "display backend cannot place windows on the screen"},
        FailureCase{"NotComposited", Setting::notComposited, "screen is not composited"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
