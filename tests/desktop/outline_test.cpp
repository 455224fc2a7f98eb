// What the screen shows: the monitor chosen, the window that covers it, and the outline's pixels.
#include "desktop.h"
#include "outline_probes.h"

#include <gtest/gtest.h>

#include <X11/Xutil.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

struct Geometry {
    int x, y, width, height;
    bool operator==(const Geometry& o) const {
        return x == o.x && y == o.y && width == o.width && height == o.height;
    }
};

std::ostream& operator<<(std::ostream& os, const Geometry& g) {
    return os << g.width << 'x' << g.height << '+' << g.x << '+' << g.y;
}

Geometry geometryOf(Display* x, Window w) {
    Window root, child;
    int wx, wy, rx, ry;
    unsigned width, height, border, depth;
    XGetGeometry(x, w, &root, &wx, &wy, &width, &height, &border, &depth);
    XTranslateCoordinates(x, w, root, 0, 0, &rx, &ry, &child);
    return {rx, ry, int(width), int(height)};
}

std::vector<std::string> regionArguments(int left, int top, int width, int height) {
    return {"-p", std::to_string(left) + "x" + std::to_string(top), "-s",
            std::to_string(width) + "x" + std::to_string(height)};
}

// ---- the monitor choice ----

struct MonitorCase {
    const char* name;
    int left, top, width, height;
    std::optional<Geometry> window; // in device pixels; none: the program must find no monitor
    std::vector<MonitorLayout> monitors = twoMonitors;
    int scale = 1;
};

void PrintTo(const MonitorCase& c, std::ostream* os) {
    *os << c.name;
}

class MonitorChoice : public testing::TestWithParam<MonitorCase> {};

TEST_P(MonitorChoice, CoversTheMonitorHoldingTheCentre) {
    const MonitorCase& c = GetParam();
    Desktop desktop(c.monitors);
    Process program(overlayCommand(regionArguments(c.left, c.top, c.width, c.height)),
                    desktopEnvironment(desktop, {"GDK_SCALE=" + std::to_string(c.scale)}));
    if (c.window) {
        ASSERT_TRUE(waitFor([&] { return desktop.overlays().size() == 1; })) << program.err();
        EXPECT_EQ(geometryOf(desktop.x(), desktop.overlays()[0]), *c.window);
        EXPECT_EQ(program.err(), "");
    } else {
        ASSERT_TRUE(waitFor([&] { return !program.err().empty(); }));
        EXPECT_EQ(program.err(), "rect-overlay: could not identify monitor\n");
        EXPECT_TRUE(desktop.overlays().empty());
    }
    EXPECT_TRUE(program.running()) << "display-side outcomes leave the program running";
}

const Geometry first{0, 0, 1920, 1080};
const Geometry second{1920, 0, 1920, 1080};
const Geometry small{0, 0, 1280, 720};
const std::vector<MonitorLayout> largeOverSmall{{0, 0, 1920, 1080}, {0, 0, 1280, 720}};
const std::vector<MonitorLayout> smallOverLarge{{0, 0, 1280, 720}, {0, 0, 1920, 1080}};

INSTANTIATE_TEST_SUITE_P(
    Table, MonitorChoice,
    testing::Values(
        MonitorCase{"FirstMonitor", 100, 50, 200, 100, first},
        MonitorCase{"SecondMonitor", 2020, 50, 200, 100, second},
        MonitorCase{"CentreOnTheSeamGoesLeft", 1900, 500, 40, 10, first},
        MonitorCase{"CentreJustRightOfTheSeam", 1901, 500, 40, 10, second},
        MonitorCase{"CentreOnTheLeftEdge", 0, 500, 1, 10, std::nullopt},
        MonitorCase{"CentreBeyondTheScreen", 3800, 500, 100, 10, std::nullopt},
        MonitorCase{"ZeroSize", 100, 50, 0, 0, first},
        MonitorCase{"FarLargerThanTheScreen", 0, 0, 100000, 100000, std::nullopt},
        MonitorCase{"HugeRegion", 2147483647, 2147483647, 2147483647, 2147483647, std::nullopt},
        // Monitors that overlap both hold the centre: the first one counts.
        MonitorCase{"OverlappingTakesTheFirst", 100, 50, 200, 100, first, largeOverSmall},
        MonitorCase{"OverlappingTakesTheFirstSmall", 100, 50, 200, 100, small, smallOverLarge},
        // At scale 2 the second monitor is logical 960,0 960x540: the centre, in
        // device pixels, lies on it only once its edges are scaled too.
        MonitorCase{"ScaleTwoSecondMonitor", 2020, 50, 200, 100, second, twoMonitors, 2}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the window ----

// The class is what compositor rules match, so it must not follow the invocation name.
TEST(OverlayWindow, IsAnUnmanagedArgbWindowWithAFixedClass) {
    Desktop desktop;
    const ScratchDirectory scratch;
    const fs::path link = fs::path(scratch.path()) / "other-name";
    fs::create_symlink(RECT_OVERLAY_BINARY, link);
    std::vector<std::string> command = regionArguments(2020, 50, 200, 100);
    command.insert(command.begin(), link.string());
    Process program(command, desktopEnvironment(desktop));
    ASSERT_TRUE(waitFor([&] { return desktop.overlays().size() == 1; })) << program.err();
    const Window w = desktop.overlays()[0];
    XWindowAttributes a;
    ASSERT_TRUE(XGetWindowAttributes(desktop.x(), w, &a));
    EXPECT_EQ(a.depth, 32);
    EXPECT_TRUE(a.override_redirect);
    EXPECT_EQ(geometryOf(desktop.x(), w), second);
    XClassHint hint{};
    ASSERT_TRUE(XGetClassHint(desktop.x(), w, &hint));
    EXPECT_STREQ(hint.res_name, "rect-overlay");
    EXPECT_STREQ(hint.res_class, "Rect-overlay");
    XFree(hint.res_name);
    XFree(hint.res_class);
}

// The first GDK client of a server fills GDK's visual cache on the root window, and with GDK's
// GL set-up on that loads the whole GL driver; each test's server is fresh, so the overlay is
// that first client. A GDK_GL of the environment's own does not bring GL back: a GL paint under
// way when the server dies never ends (Table/LostDisplay's GL row).
struct GlCase {
    const char* name;
    std::vector<std::string> environment;
    bool driverLoaded;
};

void PrintTo(const GlCase& c, std::ostream* os) {
    *os << c.name;
}

class GlSetUp : public testing::TestWithParam<GlCase> {};

TEST_P(GlSetUp, IsOffWhateverTheEnvironmentSays) {
    const GlCase& c = GetParam();
    Desktop desktop;
    Process program(overlayCommand(regionArguments(100, 50, 200, 100)),
                    desktopEnvironment(desktop, c.environment));
    ASSERT_TRUE(
        waitFor([&] { return near(desktop.pixel(100, 100), outlineOver(backdrop, 1)); }, 20s))
        << program.err();
    std::ifstream maps("/proc/" + std::to_string(program.pid()) + "/maps");
    std::stringstream text;
    text << maps.rdbuf();
    EXPECT_EQ(text.str().find("_dri.so") != std::string::npos, c.driverLoaded);
    EXPECT_EQ(program.err(), "");
}

INSTANTIATE_TEST_SUITE_P(Table, GlSetUp,
                         testing::Values(GlCase{"Unset", {}, false},
                                         GlCase{"ChosenByTheEnvironment", {"GDK_GL=legacy"}, false},
                                         GlCase{
                                             "AlwaysInTheEnvironment", {"GDK_GL=always"}, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The startup-notification message that a launcher waits for, sent to the root window in
// 20-byte pieces: the first with _NET_STARTUP_INFO_BEGIN, the rest with _NET_STARTUP_INFO.
class StartupMessages {
  public:
    explicit StartupMessages(Display* x)
        : x(x), begin(XInternAtom(x, "_NET_STARTUP_INFO_BEGIN", False)),
          more(XInternAtom(x, "_NET_STARTUP_INFO", False)) {
        XSelectInput(x, DefaultRootWindow(x), PropertyChangeMask);
        XSync(x, False);
    }
    // The messages completed so far.
    const std::vector<std::string>& read() {
        while (XPending(x)) {
            XEvent event;
            XNextEvent(x, &event);
            if (event.type != ClientMessage || event.xclient.format != 8)
                continue;
            if (event.xclient.message_type == begin)
                partial.clear();
            else if (event.xclient.message_type != more)
                continue;
            const char* bytes = event.xclient.data.b;
            const size_t length = strnlen(bytes, 20);
            partial.append(bytes, length);
            if (length < 20)
                complete.push_back(partial), partial.clear();
        }
        return complete;
    }

  private:
    Display* x;
    Atom begin, more;
    std::string partial;
    std::vector<std::string> complete;
};

TEST(OverlayWindow, CompletesTheStartupNotificationItWasLaunchedWith) {
    Desktop desktop;
    StartupMessages messages(desktop.x());
    Process program(overlayCommand(regionArguments(100, 50, 200, 100)),
                    desktopEnvironment(desktop, {"DESKTOP_STARTUP_ID=launcher-4711_TIME1234"}));
    EXPECT_TRUE(waitFor([&] {
        const auto& got = messages.read();
        return std::find(got.begin(), got.end(), "remove: ID=\"launcher-4711_TIME1234\"") !=
               got.end();
    })) << program.err();
}

// ---- the outline's pixels ----

struct PixelCase {
    const char* name;
    int scale;
    int left, top, width, height;
    std::vector<Probe> probes;
};

void PrintTo(const PixelCase& c, std::ostream* os) {
    *os << c.name;
}

class OutlinePixels : public testing::TestWithParam<PixelCase> {};

TEST_P(OutlinePixels, StrokeLiesAlongTheInsideOfTheRegion) {
    const PixelCase& c = GetParam();
    Desktop desktop;
    Process program(overlayCommand(regionArguments(c.left, c.top, c.width, c.height)),
                    desktopEnvironment(desktop, {"GDK_SCALE=" + std::to_string(c.scale)}));
    auto matches = [&](const Probe& p) { return shows(desktop.pixel(p.x, p.y), p); };
    const bool shown = waitFor([&] {
        for (const Probe& p : c.probes)
            if (!matches(p))
                return false;
        return true;
    });
    // Only a screen that never matched is worth reporting pixel by pixel: reading it again
    // after a match could land in a compositor frame caught half-painted.
    if (!shown) {
        for (const Probe& p : c.probes)
            EXPECT_TRUE(matches(p))
                << "at " << p.x << "," << p.y << " expected coverage " << p.coverage << ", got "
                << std::hex << desktop.pixel(p.x, p.y);
    }
    EXPECT_TRUE(shown) << program.err();
    EXPECT_EQ(program.err(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Table, OutlinePixels,
    testing::Values(
        PixelCase{"ScaleOneFirstMonitor", 1, 100, 50, 200, 100, scaleOneProbes(0)},
        PixelCase{"ScaleOneSecondMonitor", 1, 2020, 50, 200, 100, scaleOneProbes(1920)},
        PixelCase{"ScaleTwo", 2, 100, 50, 200, 100, scaleTwoProbes(0)},
        PixelCase{"ScaleTwoSecondMonitor", 2, 2020, 50, 200, 100, scaleTwoProbes(1920)},
        // clang-format off
        // A zero width runs the path leftwards: a bar 5 pixels wide about the left edge.
        PixelCase{"ZeroWidth", 1, 100, 50, 0, 100,
                  {{96, 100, 0}, {97, 100, 0.5}, {98, 100, 1}, {101, 100, 1}, {102, 100, 0.5},
                   {103, 100, 0}, {500, 500, 0}}}),
    // clang-format on
    [](const auto& info) { return std::string(info.param.name); });

// ---- input ----

TEST(ClickThrough, ClicksOnTheOutlineAndInsideItReachTheWindowBelow) {
    Desktop desktop;
    Display* x = desktop.x();
    XSetWindowAttributes attributes{};
    attributes.background_pixel = 0x208020;
    attributes.event_mask = ButtonPressMask;
    const Window below =
        XCreateWindow(x, DefaultRootWindow(x), 50, 25, 300, 150, 0, CopyFromParent, InputOutput,
                      CopyFromParent, CWBackPixel | CWEventMask, &attributes);
    XMapWindow(x, below);
    XSync(x, False);

    Process program(overlayCommand(regionArguments(100, 50, 200, 100)),
                    desktopEnvironment(desktop));
    ASSERT_TRUE(waitFor([&] { return near(desktop.pixel(100, 100), outlineOver(0x208020, 1)); }))
        << "the outline must show above the window " << program.err();

    for (const auto& [px, py] : {std::pair{100, 100}, std::pair{200, 100}}) {
        desktop.click(px, py);
        XEvent event;
        EXPECT_TRUE(waitFor([&] { return XCheckTypedWindowEvent(x, below, ButtonPress, &event); }))
            << "click at " << px << "," << py << " did not reach the window below";
    }
}

} // namespace
