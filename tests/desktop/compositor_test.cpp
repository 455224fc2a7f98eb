// What real desktops do under a running overlay: the compositor going and coming back, and
// display backends that cannot place a window.
#include "desktop.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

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
        EXPECT_TRUE(waitFor([&] { return screenShows(backdrop); }, 1000ms))
            << "round " << round << ": " << std::hex << desktop.pixel(1000, 700);
        desktop.startCompositor();
        EXPECT_TRUE(waitFor([&] { return screenShows(red); }, 1500ms)) << "round " << round;
    }
    program.signal(SIGQUIT);
    EXPECT_EQ(program.wait(), 0);
    EXPECT_EQ(program.err(), "");
}

TEST(OverlayWindow, ClassIsFixedWhateverTheInvocationName) {
    Desktop desktop;
    const ScratchDirectory scratch;
    const fs::path link = fs::path(scratch.path()) / "other-name";
    fs::create_symlink(RECT_OVERLAY_BINARY, link);
    Process program({link.string(), "-p", "100x50", "-s", "200x100"}, desktopEnvironment(desktop));
    ASSERT_TRUE(waitFor([&] { return desktop.overlays().size() == 1; }));
    Process xprop({"/usr/bin/xprop", "-id", std::to_string(desktop.overlays()[0]), "WM_CLASS"},
                  desktopEnvironment(desktop));
    EXPECT_EQ(xprop.wait(), 0);
    EXPECT_EQ(xprop.out(), "WM_CLASS(STRING) = \"rect-overlay\", \"Rect-overlay\"\n");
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

TEST(Backend, X11IsPreferredOverAWaylandSession) {
    Desktop desktop;
    SilentWayland wayland;
    Process program(overlayCommand(region), desktopEnvironment(desktop, wayland.environment()));
    EXPECT_TRUE(waitFor([&] { return shows(desktop, 100, 100, outlineOver(backdrop, 1)); }))
        << program.err();
    EXPECT_EQ(program.err(), "");
}

TEST(Backend, ExplicitGdkBackendStillWins) {
    Desktop desktop;
    auto env = desktopEnvironment(desktop, {"GDK_BACKEND=wayland", "WAYLAND_DISPLAY=wayland-none",
                                            "XDG_RUNTIME_DIR=/nonexistent"});
    Process program(overlayCommand(region), env);
    ASSERT_TRUE(waitFor([&] { return !program.err().empty(); }));
    EXPECT_EQ(program.err(), "rect-overlay: failed gdk_init_check\n");
    EXPECT_TRUE(desktop.overlays().empty());
    program.signal(SIGQUIT);
    EXPECT_EQ(program.wait(), 0);
}

TEST(Backend, ABackendThatCannotPlaceWindowsShowsNothing) {
    const ScratchDirectory runtime; // private, as XDG_RUNTIME_DIR must be
    const std::string number = std::to_string(100 + getpid() % 20000);
    const std::vector<std::string> env{"XDG_RUNTIME_DIR=" + runtime.path(),
                                       "BROADWAY_DISPLAY=:" + number, "GDK_BACKEND=broadway"};
    Process broadway({"/usr/bin/broadwayd", "--address", "127.0.0.1", "--port",
                      std::to_string(20000 + getpid() % 20000), ":" + number},
                     env);
    ASSERT_TRUE(waitFor([&] { return broadway.out().find("Listening") != std::string::npos; }))
        << broadway.err();
    Process program(overlayCommand(region), env);
    ASSERT_TRUE(waitFor([&] { return !program.err().empty(); }));
    EXPECT_EQ(program.err(), "rect-overlay: display backend cannot place windows on the screen\n");
    program.signal(SIGQUIT);
    EXPECT_EQ(program.wait(), 0);
    broadway.signal(SIGTERM);
    broadway.wait();
}

} // namespace
