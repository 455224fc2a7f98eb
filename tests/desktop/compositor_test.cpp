// What real desktops do under a running overlay: the compositor going and coming back, and
// display backends that cannot place a window.
#include "desktop.h"

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

const std::vector<std::string> region{"-p", "100x50", "-s", "200x100"};

bool shows(const Desktop& desktop, int x, int y, uint32_t colour) {
    return near(desktop.pixel(x, y), colour);
}

// Regression: with the compositor gone, the transparent window showed black over the monitor.
TEST(Compositor, LossShowsTheDesktopAndReturnBringsTheOutlineBack) {
    Desktop desktop;
    Process program(overlayCommand(region), desktopEnvironment(desktop));
    const uint32_t red = outlineOver(backdrop, 1);
    ASSERT_TRUE(waitFor([&] { return shows(desktop, 100, 100, red); })) << program.err();
    // The stroke's pixel shows `atStroke`; inside the region and far from it, the desktop.
    auto screenShows = [&](uint32_t atStroke) {
        return shows(desktop, 100, 100, atStroke) && shows(desktop, 200, 100, backdrop) &&
               shows(desktop, 1000, 700, backdrop);
    };
    for (int round = 0; round < 2; ++round) {
        desktop.stopCompositor();
        EXPECT_TRUE(waitFor([&] { return screenShows(backdrop); }))
            << "round " << round << ": " << std::hex << desktop.pixel(1000, 700);
        desktop.startCompositor();
        EXPECT_TRUE(waitFor([&] { return screenShows(red); })) << "round " << round;
    }
    program.signal(SIGQUIT);
    EXPECT_EQ(program.wait(), 0);
    EXPECT_EQ(program.err(), "");
}

// A Wayland socket that accepts connections and never answers: a client that tries it first
// hangs in its first round trip.
class SilentWayland {
  public:
    // The scratch directory is private to its owner, as XDG_RUNTIME_DIR must be.
    SilentWayland() {
        listener = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = directory.path() + "/wayland-silent";
        path.copy(address.sun_path, sizeof address.sun_path - 1);
        bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(listener, 8);
    }
    ~SilentWayland() { close(listener); }
    std::vector<std::string> environment() const {
        return {"XDG_RUNTIME_DIR=" + directory.path(), "WAYLAND_DISPLAY=wayland-silent"};
    }

  private:
    ScratchDirectory directory;
    int listener = -1;
};

// A Wayland display that takes the connection and never answers must not hold the outline up:
// after a while the program takes it to offer no layer shell and shows the outline on X11.
TEST(Backend, AWaylandDisplayThatNeverAnswersLeavesX11) {
    Desktop desktop;
    SilentWayland wayland;
    Process program(overlayCommand(region), desktopEnvironment(desktop, wayland.environment()));
    EXPECT_TRUE(waitFor([&] { return shows(desktop, 100, 100, outlineOver(backdrop, 1)); }, 10s))
        << program.err();
    EXPECT_EQ(program.err(), "");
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
        desktop = std::make_unique<Desktop>(twoMonitors, false);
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
