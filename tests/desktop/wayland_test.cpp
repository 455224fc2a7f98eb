// The outline in Wayland sessions: natively on a layer-shell surface under sway and KWin, through
// XWayland under weston (no layer shell) or when GDK_BACKEND asks for X11.
#include "outline_probes.h"
#include "wayland_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <optional>
#include <thread>

namespace {

using namespace std::chrono_literals;

constexpr auto generous = 20s;

// KWin shows its output black where no surface lies.
constexpr uint32_t kwinBlack = 0x000000;

const std::vector<std::string> region{"-p", "100x50", "-s", "200x100"};

// The smallest grab that holds every probe.
Screenshot grabProbes(const WaylandSession& session, const std::vector<Probe>& probes) {
    int left = probes[0].x, top = probes[0].y, right = left, bottom = top;
    for (const Probe& p : probes) {
        left = std::min(left, p.x);
        top = std::min(top, p.y);
        right = std::max(right, p.x);
        bottom = std::max(bottom, p.y);
    }
    // grim takes logical pixels: whole ones, also at scale 2.
    left &= ~1;
    top &= ~1;
    return session.grab(left, top, (right - left + 2) & ~1, (bottom - top + 2) & ~1);
}

// Waits until the grab shows every probe; reports the pixels that never matched.
template <class Grab>
void expectGrabbed(const Grab& grab, const std::vector<Probe>& probes, uint32_t below = backdrop) {
    Screenshot last;
    const bool shown = waitFor(
        [&] {
            last = grab();
            return std::all_of(probes.begin(), probes.end(), [&](const Probe& p) {
                return shows(last.pixel(p.x, p.y), p, below);
            });
        },
        generous);
    if (shown)
        return;
    for (const Probe& p : probes)
        EXPECT_TRUE(shows(last.pixel(p.x, p.y), p, below))
            << "at " << p.x << "," << p.y << " expected coverage " << p.coverage << ", got "
            << std::hex << last.pixel(p.x, p.y);
}

// Waits until the screen shows every probe, in device pixels of the layout.
void expectProbes(const WaylandSession& session, const std::vector<Probe>& probes,
                  uint32_t below = backdrop) {
    expectGrabbed([&] { return grabProbes(session, probes); }, probes, below);
}

// Once shown, the probes stay shown, grab after grab: an outline that is taken down and made
// anew, or drawn at another scale in between, flickers.
template <class Grab>
void expectSteady(const Grab& grab, const std::vector<Probe>& probes, uint32_t below) {
    for (int round = 0; round < 20; ++round) {
        const Screenshot shot = grab();
        for (const Probe& p : probes)
            ASSERT_TRUE(shows(shot.pixel(p.x, p.y), p, below))
                << "grab " << round << " at " << p.x << "," << p.y << " expected coverage "
                << p.coverage << ", got " << std::hex << shot.pixel(p.x, p.y);
    }
}

bool hasOverlayWindow(const WaylandSession& session, const std::string& geometry) {
    for (const std::string& line : session.xWindows())
        if (line.find("(\"rect-overlay\" \"Rect-overlay\")  " + geometry) != std::string::npos)
            return true;
    return false;
}

// ---- sway: the layer shell ----

struct SwayCase {
    const char* name;
    std::vector<OutputLayout> outputs;
    int left;
    std::vector<Probe> probes;
};

void PrintTo(const SwayCase& c, std::ostream* os) {
    *os << c.name;
}

class SwayOutline : public testing::TestWithParam<SwayCase> {};

TEST_P(SwayOutline, StrokeLiesAlongTheInsideOfTheRegionInDevicePixels) {
    const SwayCase& c = GetParam();
    WaylandSession session(Compositor::sway, c.outputs);
    Process program(
        session.command(overlayCommand({"-p", std::to_string(c.left) + "x50", "-s", "200x100"})),
        {});
    expectProbes(session, c.probes);
    EXPECT_EQ(program.err(), "");
    EXPECT_TRUE(program.running());
}

INSTANTIATE_TEST_SUITE_P(
    Table, SwayOutline,
    testing::Values(SwayCase{"ScaleOneFirstOutput", twoOutputs, 100, scaleOneProbes(0)},
                    SwayCase{"ScaleOneSecondOutput", twoOutputs, 2020, scaleOneProbes(1920)},
                    SwayCase{"ScaleTwo", {{0, 0, 1920, 1080, 2}}, 100, scaleTwoProbes(0)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Sway, ClicksReachWaylandWindowsUnderTheOutlineAndFarFromIt) {
    WaylandSession session(Compositor::sway, {{0, 0, 1920, 1080, 1}});
    // Two windows side by side: the region lies on the left one, the far click on the right.
    const uint32_t leftColour = 0x208020, rightColour = 0x802080;
    Process left(session.command(windowCommand(leftColour)), {});
    ASSERT_TRUE(waitFor([&] { return left.out().find("shown") != std::string::npos; }, generous))
        << left.err();
    Process right(session.command(windowCommand(rightColour)), {});
    ASSERT_TRUE(waitFor(
        [&] {
            const Screenshot shot = session.grab(0, 0, 1920, 1080);
            return shot.pixel(500, 500) == leftColour && shot.pixel(1500, 700) == rightColour;
        },
        generous))
        << "the windows were not tiled side by side " << right.err();

    Process program(session.command(overlayCommand(region)), {});
    expectProbes(session, {{100, 100, 1}, {200, 100, 0}}, leftColour);

    // On the stroke, inside it, and on the other window: each click reaches the window below,
    // at that place in the window's own coordinates.
    for (const auto& [x, y, window, expected] : {std::tuple{100, 100, &left, "press 100 100"},
                                                 std::tuple{200, 100, &left, "press 200 100"},
                                                 std::tuple{1500, 700, &right, "press 540 700"}}) {
        ASSERT_TRUE(session.click(x, y));
        // Copies: C++17 lambdas cannot capture structured bindings.
        Process* const target = window;
        const std::string press = expected;
        EXPECT_TRUE(
            waitFor([&] { return target->out().find(press) != std::string::npos; }, generous))
            << "the click at " << x << "," << y << " did not arrive: " << window->out();
    }
    EXPECT_EQ(program.err(), "");
}

// Keeps a stopped compositor from staying stopped when a check fails.
struct PausedCompositor {
    explicit PausedCompositor(const WaylandSession& session) : session(session) {
        session.pauseCompositor();
    }
    ~PausedCompositor() { session.resumeCompositor(); }
    PausedCompositor(const PausedCompositor&) = delete;
    PausedCompositor& operator=(const PausedCompositor&) = delete;
    const WaylandSession& session;
};

// A compositor that took the connection and is slow to answer, past the start's limit, is the
// session's all the same: the program says it waits, once, and shows on the layer surface when
// the compositor answers, with clicks going through to the Wayland window below. Taken for
// silent and left for XWayland, the outline's window would take every click on its monitor.
TEST(Sway, ACompositorStalledAtTheStartIsWaitedFor) {
    WaylandSession session(Compositor::sway, {{0, 0, 1920, 1080, 1}});
    const uint32_t colour = 0x208020;
    Process below(session.command(windowCommand(colour)), {});
    ASSERT_TRUE(waitFor([&] { return below.out().find("shown") != std::string::npos; }, generous))
        << below.err();
    const std::string waiting = "rect-overlay: display does not answer; waiting for it\n";
    std::optional<PausedCompositor> paused(session);
    Process program(session.command(overlayCommand(region)), {});
    // Past the start's limit of five seconds, and a second more.
    ASSERT_TRUE(waitFor([&] { return program.err() == waiting; }, generous)) << program.err();
    std::this_thread::sleep_for(1s);
    paused.reset();
    expectProbes(session, {{100, 100, 1}, {200, 100, 0}, {298, 100, 1}}, colour);
    EXPECT_FALSE(hasOverlayWindow(session, "")) << "the outline should not go through XWayland";
    ASSERT_TRUE(session.click(200, 100));
    EXPECT_TRUE(
        waitFor([&] { return below.out().find("press 200 100") != std::string::npos; }, generous))
        << "the click did not reach the window below: " << below.out();
    EXPECT_EQ(program.err(), waiting);
    program.signal(SIGQUIT);
    EXPECT_EQ(program.wait(generous), 0);
}

TEST(Sway, TheLibraryMovesTheOutlineAndTakesItDown) {
    WaylandSession session(Compositor::sway);
    Process client(session.command(clientCommand({"100", "50", "200", "100"})), {});
    ASSERT_TRUE(waitFor([&] { return client.out() == "ready\n"; }, generous)) << client.err();
    expectProbes(session, scaleOneProbes(0));
    client.send("set 400 50 200 100");
    expectProbes(session, scaleOneProbes(300));
    expectProbes(session, {{100, 100, 0}, {200, 50, 0}});
    client.send("destroy");
    EXPECT_EQ(client.wait(generous), 0);
    EXPECT_EQ(client.out(), "ready\nok\ndestroyed\n");
    expectProbes(session, {{400, 100, 0}, {500, 50, 0}});
    EXPECT_EQ(client.err(), "");
}

// ---- sway: the outputs ----

// At 1.5 the line of 3 is 4 device pixels wide and the region's edges stay where its device
// pixels say: region 300,150 300x150 of the output's device pixels has its left stroke on pixels
// 299..302, its right on 597..600, its top on 149..152 and its bottom on 297..300, with no pixel
// partly covered. In device pixels of the output, the first at 0, 0.
const std::vector<Probe> scaleOneAndAHalfProbes{
    {298, 225, 0}, {299, 225, 1}, {300, 225, 1}, {302, 225, 1}, {303, 225, 0},
    {596, 225, 0}, {597, 225, 1}, {600, 225, 1}, {601, 225, 0}, {450, 148, 0},
    {450, 149, 1}, {450, 152, 1}, {450, 153, 0}, {450, 296, 0}, {450, 297, 1},
    {450, 300, 1}, {450, 301, 0}, {450, 225, 0}, {1500, 900, 0}};

// The region's output is the second, which starts at 1.5 × 1920 in the layout.
TEST(SwayOutputs, AtScaleOneAndAHalfTheRegionLiesOnExactlyItsDevicePixels) {
    WaylandSession session(Compositor::sway, {{0, 0, 1920, 1080, 1}, {1920, 0, 1920, 1080, 1.5}});
    Process program(session.command(overlayCommand({"-p", "3180x150", "-s", "300x150"})), {});
    expectGrabbed([&] { return session.grabOutput("HEADLESS-2", 1.5); }, scaleOneAndAHalfProbes);
    // Nothing on the first output.
    expectProbes(session, {{300, 225, 0}, {1300, 225, 0}});
    EXPECT_EQ(program.err(), "");
}

// The outputs swap places, one command after the other: the centre ends up on HEADLESS-2.
TEST(SwayOutputs, TheOutlineFollowsTheOutputsWhenTheyAreRearranged) {
    WaylandSession session(Compositor::sway);
    Process program(session.command(overlayCommand(region)), {});
    expectProbes(session, scaleOneProbes(0));
    ASSERT_TRUE(session.swaymsg({"output", "HEADLESS-2", "pos", "0", "0"}));
    ASSERT_TRUE(session.swaymsg({"output", "HEADLESS-1", "pos", "1920", "0"}));
    // HEADLESS-1 is at 1920 now: while the surface stayed on it, the outline would show there.
    expectProbes(session, {{2020, 100, 0}, {2120, 50, 0}, {2021, 100, 0}});
    expectProbes(session, scaleOneProbes(0));
    EXPECT_EQ(program.err(), "");
}

// The output's scale goes from 1 to 2 under the outline: the region, in device pixels, stays where
// it was, now with the stroke of scale 2.
TEST(SwayOutputs, TheOutlineFollowsItsOutputsScale) {
    WaylandSession session(Compositor::sway, {{0, 0, 1920, 1080, 1}});
    Process program(session.command(overlayCommand(region)), {});
    expectProbes(session, scaleOneProbes(0));
    ASSERT_TRUE(session.swaymsg({"output", "HEADLESS-1", "scale", "2"}));
    expectGrabbed([&] { return session.grabOutput("HEADLESS-1", 2); }, scaleTwoProbes(0));
    EXPECT_EQ(program.err(), "");
}

// The scale changes under a running outline, from 1 to s, on an output of mode 1680x1050, whose
// logical size is whole at each scale of the table. The region stays in device pixels, and the
// stroke takes the README's rule: its line is 3·s device pixels and its middle lies s inside the
// region's edge, both rounded to the nearest whole device pixel, halves down; the pixels it
// touches, wholly or partly, are the outer box less the hole, counted here on the output's device
// pixels, so a surface left at the old scale, drawn at a rounded one, or made anew each frame
// fails.
struct ScaleChange {
    const char* name;
    Compositor compositor;
    double scale;
};

void PrintTo(const ScaleChange& c, std::ostream* os) {
    *os << c.name;
}

// Rounds to the nearest whole number, halves down.
int roundHalfDown(double x) {
    return int(std::ceil(x - 0.5));
}

// The device pixels that the outline of the device region left, top, width x height touches on
// an output at the scale, by the README's rule.
int scaledFootprint(int left, int top, int width, int height, double scale) {
    const double middle = roundHalfDown(scale), half = roundHalfDown(3 * scale) / 2.0;
    const auto span = [&](int from, int length, bool outer) {
        // The outer box reaches from the first edge's outer side to the second's; the hole from
        // the first edge's inner side to the second's.
        const double a = outer ? from + middle - half : from + middle + half;
        const double b = outer ? from + length - middle + half : from + length - middle - half;
        const int first = outer ? int(std::floor(a)) : int(std::ceil(a));
        const int last = outer ? int(std::ceil(b)) : int(std::floor(b));
        return std::max(0, last - first);
    };
    return span(left, width, true) * span(top, height, true) -
           span(left, width, false) * span(top, height, false);
}

class ScaleChangeTable : public testing::TestWithParam<ScaleChange> {};

TEST_P(ScaleChangeTable, TheOutlineTakesTheNewScaleOnItsDevicePixels) {
    const ScaleChange& c = GetParam();
    WaylandSession session(c.compositor, {{0, 0, 1680, 1050, 1}});
    Process program(session.command(overlayCommand({"-p", "300x150", "-s", "300x150"})), {});
    const uint32_t below = c.compositor == Compositor::kwin ? kwinBlack : backdrop;
    const bool sway = c.compositor == Compositor::sway;
    double scale = 1;
    // The device pixels of the output around the region, far from the pointer's corner.
    int changed = -1;
    const auto touched = [&] {
        const Screenshot shot =
            sway ? session.grabOutput("HEADLESS-1", scale) : session.grab(0, 0, 1680, 1050);
        if (shot.pixels.empty() || shot.width < 800 || shot.height < 500)
            return -1;
        int count = 0;
        for (int y = 0; y < 500; ++y)
            for (int x = 0; x < 800; ++x)
                count += shot.pixel(x, y) != below;
        return count;
    };
    EXPECT_TRUE(waitFor(
        [&] { return (changed = touched()) == scaledFootprint(300, 150, 300, 150, 1); }, generous))
        << "at scale 1: " << changed << " pixels, expected "
        << scaledFootprint(300, 150, 300, 150, 1) << program.err();
    if (sway)
        ASSERT_TRUE(session.swaymsg({"output", "HEADLESS-1", "scale", std::to_string(c.scale)}));
    else
        ASSERT_TRUE(session.setKwinScale("X11-0", c.scale));
    scale = c.scale;
    const int expected = scaledFootprint(300, 150, 300, 150, c.scale);
    EXPECT_TRUE(waitFor([&] { return (changed = touched()) == expected; }, generous))
        << "at scale " << c.scale << ": " << changed << " pixels, expected " << expected;
    EXPECT_EQ(program.err(), "");
    EXPECT_TRUE(program.running());
}

INSTANTIATE_TEST_SUITE_P(Table, ScaleChangeTable,
                         testing::Values(ScaleChange{"SwayOneAndAQuarter", Compositor::sway, 1.25},
                                         ScaleChange{"SwayOneAndAHalf", Compositor::sway, 1.5},
                                         ScaleChange{"SwayOneAndThreeQuarters", Compositor::sway,
                                                     1.75},
                                         ScaleChange{"SwayTwo", Compositor::sway, 2},
                                         ScaleChange{"KwinOneAndAHalf", Compositor::kwin, 1.5}),
                         [](const auto& info) { return std::string(info.param.name); });

// The output's mode and scale change together and its logical size stays 1920x1080: the
// surface must still be made anew, at the new scale.
TEST(SwayOutputs, TheOutlineFollowsAScaleThatKeepsTheLogicalSize) {
    WaylandSession session(Compositor::sway, {{0, 0, 1920, 1080, 1}});
    Process program(session.command(overlayCommand(region)), {});
    expectProbes(session, scaleOneProbes(0));
    ASSERT_TRUE(session.swaymsg({"output", "HEADLESS-1", "mode", "3840x2160", "scale", "2"}));
    expectGrabbed([&] { return session.grabOutput("HEADLESS-1", 2); }, scaleTwoProbes(0));
    EXPECT_EQ(program.err(), "");
}

// Headless outputs cannot be removed; those of a sway nested in another, windows there, go
// with their window. Its outputs are 1280x720 side by side. The layout changes in between (the
// scale of the output that stays) find no monitor either, and say nothing more.
TEST(SwayOutputs, TheRegionsOutputGoneAndBackGivesTheMessageOnceThenTheOutline) {
    WaylandSession session(Compositor::nestedSway);
    Process program(session.command(overlayCommand({"-p", "1380x50", "-s", "200x100"})), {});
    expectProbes(session, scaleOneProbes(1280));
    const std::string message = "rect-overlay: could not identify monitor\n";
    ASSERT_TRUE(session.closeNestedOutput("WL-2"));
    EXPECT_TRUE(waitFor([&] { return program.err() == message; }, generous)) << program.err();
    for (const char* scale : {"2", "1"})
        ASSERT_TRUE(session.swaymsg({"output", "WL-1", "scale", scale}));
    // A new output where the old one was.
    ASSERT_TRUE(session.swaymsg({"create_output"}));
    expectProbes(session, scaleOneProbes(1280));
    EXPECT_EQ(program.err(), message);
    EXPECT_TRUE(program.running());
}

// ---- KWin: the layer shell with fractional-scale-v1 ----

struct KwinCase {
    const char* name;
    int width, height; // the output's device pixels
    double scale;
    std::vector<std::string> region;
    std::vector<Probe> probes;
};

void PrintTo(const KwinCase& c, std::ostream* os) {
    *os << c.name;
}

class KwinOutline : public testing::TestWithParam<KwinCase> {};

TEST_P(KwinOutline, StrokeLiesOnExactlyTheRegionsDevicePixels) {
    const KwinCase& c = GetParam();
    WaylandSession session(Compositor::kwin, {{0, 0, c.width, c.height, c.scale}});
    Process program(session.command(overlayCommand(c.region)), {});
    const auto grab = [&] { return session.grab(0, 0, 1600, 1000); };
    expectGrabbed(grab, c.probes, kwinBlack);
    expectSteady(grab, c.probes, kwinBlack);
    EXPECT_EQ(program.err(), "");
    EXPECT_TRUE(program.running());
}

INSTANTIATE_TEST_SUITE_P(Table, KwinOutline,
                         testing::Values(KwinCase{"ScaleOne", 1920, 1080, 1, region,
                                                  scaleOneProbes(0)},
                                         KwinCase{"ScaleOneAndAHalf",
                                                  2880,
                                                  1620,
                                                  1.5,
                                                  {"-p", "300x150", "-s", "300x150"},
                                                  scaleOneAndAHalfProbes}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- sway: what the program does not need ----

// A script, ssh or cron job: DISPLAY set (XWayland's), no session bus. Nothing starts one.
TEST(Sway, WithoutASessionBusTheOutlineShowsAndNoBusIsLeft) {
    WaylandSession session(Compositor::sway);
    Process program(session.command(overlayCommand(region), {"-DBUS_SESSION_BUS_ADDRESS"}), {});
    expectProbes(session, scaleOneProbes(0));
    EXPECT_EQ(session.processesNamed("dbus-daemon"), std::vector<pid_t>{});
    program.signal(SIGQUIT);
    EXPECT_EQ(program.wait(generous), 0);
    EXPECT_EQ(session.processesNamed("dbus-daemon"), std::vector<pid_t>{});
    EXPECT_EQ(program.err(), "");
}

// Regression: NO_AT_BRIDGE=1, set on the display thread for GTK's start, stayed in the host's
// environment, for every program it started later. What the overlay sets for the start is taken
// back before the constructor returns; what the host set stays.
TEST(Sway, TheHostKeepsItsOwnEnvironment) {
    WaylandSession session(Compositor::sway);
    Process client(session.command(clientCommand({"100", "50", "200", "100"}), {"GDK_GL=disable"}),
                   {});
    ASSERT_TRUE(waitFor([&] { return client.lines("ready") == 1; }, generous)) << client.err();
    expectProbes(session, scaleOneProbes(0));
    client.send("env NO_AT_BRIDGE");
    client.send("env GDK_GL");
    client.send("destroy");
    EXPECT_EQ(client.wait(generous), 0);
    EXPECT_EQ(client.out(), "ready\nNO_AT_BRIDGE unset\nok\nGDK_GL=disable\nok\ndestroyed\n");
    EXPECT_EQ(client.err(), "");
}

TEST(Sway, AnExplicitX11BackendTakesXWayland) {
    WaylandSession session(Compositor::sway);
    Process program(session.command(overlayCommand(region), {"GDK_BACKEND=x11"}), {});
    expectProbes(session, scaleOneProbes(0));
    EXPECT_TRUE(hasOverlayWindow(session, "1920x1080+0+0"));
    EXPECT_EQ(program.err(), "");
}

// XWayland hands the compositor the whole window, also its pixels outside the shape: an earlier
// outline must leave none behind there.
TEST(Sway, OnXWaylandOnlyTheLastOutlineShowsAfterMoves) {
    WaylandSession session(Compositor::sway);
    Process client(
        session.command(clientCommand({"600", "400", "300", "200"}), {"GDK_BACKEND=x11"}), {});
    ASSERT_TRUE(waitFor([&] { return client.out() == "ready\n"; }, generous)) << client.err();
    expectProbes(session, {{601, 500, 1}});
    const std::vector<std::string> moves{"set 1000 600 300 200", "set 200 300 250 150",
                                         "set 100 50 200 100"};
    for (size_t i = 0; i < moves.size(); ++i) {
        client.send(moves[i]);
        ASSERT_TRUE(waitFor([&] { return client.lines("ok") == i + 1; }, generous)) << moves[i];
    }
    expectProbes(session, scaleOneProbes(0));
    // Both outputs, but for the last rows: the pointer rests in the layout's bottom-right corner.
    int changed = -1;
    EXPECT_TRUE(waitFor(
        [&] {
            const Screenshot screen = session.grab(0, 0, 3840, 1072);
            changed = int(std::count_if(screen.pixels.begin(), screen.pixels.end(),
                                        [](uint32_t p) { return p != backdrop; }));
            return !screen.pixels.empty() && changed == footprint(200, 100);
        },
        generous))
        << "changed pixels: " << changed << ", expected " << footprint(200, 100);
    client.send("destroy");
    EXPECT_EQ(client.wait(generous), 0);
    EXPECT_EQ(client.err(), "");
}

// ---- the end: SIGQUIT, or the compositor's ----

// How the program ends under each compositor: SIGQUIT takes the outline off the screen, which is
// then as before it started, with status 0; the compositor shutting down in order (SIGTERM: it
// first takes its outputs away and closes the surface) or dying leaves nothing to show, and the
// program ends by itself with its one message and status 1, each of those several times over.
// Under sway and KWin (at scale 1.5) the outline is a layer surface, under weston an X11 window
// through XWayland.
struct EndCase {
    const char* name;
    Compositor compositor;
    int signal;   // 0: SIGQUIT to the program; otherwise what ends the compositor
    double scale; // the output's, its mode 1920x1080 times the scale
};

void PrintTo(const EndCase& c, std::ostream* os) {
    *os << c.name;
}

class CompositorEnd : public testing::TestWithParam<EndCase> {};

TEST_P(CompositorEnd, TheOutlineGoesWithTheSignalOrTheCompositor) {
    const EndCase& c = GetParam();
    // Away from weston's panel and its clock, and from the pointer's corner.
    const std::vector<std::string> away{"-p", "400x300", "-s", "200x100"};
    for (int run = 0; run < (c.signal ? 3 : 1); ++run) {
        WaylandSession session(c.compositor,
                               {{0, 0, int(1920 * c.scale), int(1080 * c.scale), c.scale}});
        const auto grab = [&] { return session.grab(300, 250, 500, 250); };
        const Screenshot before = grab();
        ASSERT_FALSE(before.pixels.empty());
        Process program(session.command(overlayCommand(away)), {});
        // The footprint's pixels differ from the screen before, and no others; the left side's
        // solid column shows the outline over what lay there.
        const int expected = scaledFootprint(400, 300, 200, 100, c.scale);
        int changed = -1;
        const bool shown = waitFor(
            [&] {
                const Screenshot now = grab();
                if (now.pixels.size() != before.pixels.size())
                    return false;
                changed = 0;
                for (size_t i = 0; i < now.pixels.size(); ++i)
                    changed += now.pixels[i] != before.pixels[i];
                return changed == expected &&
                       near(now.pixel(400, 350), outlineOver(before.pixel(400, 350), 1));
            },
            generous);
        ASSERT_TRUE(shown) << "changed pixels " << changed << ", expected " << expected << "; "
                           << program.err();
        EXPECT_EQ(hasOverlayWindow(session, ""), c.compositor == Compositor::weston);
        if (!c.signal) {
            program.signal(SIGQUIT);
            EXPECT_EQ(program.wait(generous), 0);
            EXPECT_TRUE(waitFor([&] { return grab() == before; }, generous));
            EXPECT_EQ(program.err(), "");
            continue;
        }
        session.killCompositor(c.signal);
        EXPECT_EQ(program.wait(generous), 1) << "run " << run;
        EXPECT_EQ(program.err(), "rect-overlay: lost the display\n") << "run " << run;
    }
}

INSTANTIATE_TEST_SUITE_P(Signal, CompositorEnd,
                         testing::Values(EndCase{"SwayQuit", Compositor::sway, 0, 1},
                                         EndCase{"SwayTerm", Compositor::sway, SIGTERM, 1},
                                         EndCase{"SwayKill", Compositor::sway, SIGKILL, 1},
                                         EndCase{"KwinQuit", Compositor::kwin, 0, 1.5},
                                         EndCase{"KwinTerm", Compositor::kwin, SIGTERM, 1.5},
                                         EndCase{"KwinKill", Compositor::kwin, SIGKILL, 1.5},
                                         EndCase{"WestonQuit", Compositor::weston, 0, 1},
                                         EndCase{"WestonTerm", Compositor::weston, SIGTERM, 1},
                                         EndCase{"WestonKill", Compositor::weston, SIGKILL, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- a library host moves the outline onto the other monitor and back ----

enum class MoveSurface { x11Picom, swayLayer, swayXWayland, kwin };

struct MoveCase {
    const char* name;
    MoveSurface surface;
};

void PrintTo(const MoveCase& c, std::ostream* os) {
    *os << c.name;
}

class MoveAcrossMonitors : public testing::TestWithParam<MoveCase> {};

// Two monitors of 1920x1080 side by side. The outline starts on the first, goes to the second, off
// both (nothing shows, and the program says so once) and back to the first. After each move the
// screen shows the latest region's outline and nothing else anywhere on either monitor: no
// outline left on the monitor it started on, none missing on the one the region went to.
TEST_P(MoveAcrossMonitors, TheOutlineIsOnlyAtTheLastRegion) {
    const MoveCase& c = GetParam();
    std::unique_ptr<Desktop> desktop;
    std::unique_ptr<WaylandSession> session;
    std::vector<std::string> command = clientCommand({"100", "50", "200", "100"});
    std::vector<std::string> environment;
    uint32_t below = backdrop;
    if (c.surface == MoveSurface::x11Picom) {
        desktop = std::make_unique<Desktop>(picomAlone);
        environment = desktopEnvironment(*desktop);
    } else {
        session = std::make_unique<WaylandSession>(
            c.surface == MoveSurface::kwin ? Compositor::kwin : Compositor::sway);
        command = session->command(command, c.surface == MoveSurface::swayXWayland
                                                ? std::vector<std::string>{"GDK_BACKEND=x11"}
                                                : std::vector<std::string>{});
        if (c.surface == MoveSurface::kwin)
            below = kwinBlack;
    }
    // Both monitors, but under sway for the last rows: its pointer rests in the bottom-right
    // corner of the layout.
    const int rows =
        c.surface == MoveSurface::swayLayer || c.surface == MoveSurface::swayXWayland ? 1072 : 1080;
    // How many pixels differ from the bare desktop, and whether the probes show.
    const auto look = [&](const std::vector<Probe>& probes, int& changed) {
        if (desktop) {
            changed = desktop->changedPixels(0, 0, 3840, rows);
            return shows(*desktop, probes);
        }
        const Screenshot shot = session->grab(0, 0, 3840, rows);
        changed = shot.pixels.empty() ? -1
                                      : int(std::count_if(shot.pixels.begin(), shot.pixels.end(),
                                                          [&](uint32_t p) { return p != below; }));
        return std::all_of(probes.begin(), probes.end(),
                           [&](const Probe& p) { return shows(shot.pixel(p.x, p.y), p, below); });
    };
    Process client(command, environment);
    ASSERT_TRUE(waitFor([&] { return client.lines("ready") == 1; }, generous)) << client.err();
    struct Step {
        const char* move; // "" for the start
        int dx;           // where the region 100,50 200x100 moved to; -1: off both monitors
    };
    const std::string lostMonitor = "overlay_client: could not identify monitor\n";
    size_t moves = 0;
    for (const Step& step :
         {Step{"", 0}, Step{"set 2020 50 200 100", 1920}, Step{"set 5000 50 200 100", -1},
          Step{"set 5100 60 200 100", -1}, Step{"set 400 50 200 100", 300}}) {
        if (*step.move) {
            client.send(step.move);
            ++moves;
            ASSERT_TRUE(waitFor([&] { return client.lines("ok") == moves; }, generous))
                << step.move;
        }
        const std::vector<Probe> probes =
            step.dx < 0 ? std::vector<Probe>{} : scaleOneProbes(step.dx);
        const int expected = step.dx < 0 ? 0 : footprint(200, 100);
        int changed = -1;
        const bool only = waitFor(
            [&] {
                return look(probes, changed) && changed == expected &&
                       (step.dx >= 0 || client.err() == lostMonitor);
            },
            generous);
        EXPECT_TRUE(only) << (*step.move ? step.move : "at the start") << ": changed pixels "
                          << changed << ", expected " << expected << "; " << client.err();
        if (!only)
            break;
    }
    client.send("destroy");
    EXPECT_EQ(client.wait(generous), 0);
    // Said once, while no monitor held the centre, and not again.
    EXPECT_EQ(client.err(), lostMonitor);
}

INSTANTIATE_TEST_SUITE_P(X11, MoveAcrossMonitors,
                         testing::Values(MoveCase{"Picom", MoveSurface::x11Picom}),
                         [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Wayland, MoveAcrossMonitors,
                         testing::Values(MoveCase{"SwayLayerShell", MoveSurface::swayLayer},
                                         MoveCase{"SwayXWayland", MoveSurface::swayXWayland},
                                         MoveCase{"Kwin", MoveSurface::kwin}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- libwayland ----

// libwayland's own messages come out as the program's: one line each, its name first. An event
// that the display object does not have is one that libwayland complains of; with no display at
// all the program then says it could open none.
TEST(Libwayland, ItsMessagesStartWithTheProgramsName) {
    const FakeDisplay display(FakeDisplay::waylandNonsense);
    Process program(overlayCommand(region), display.environment());
    const std::string failed = "rect-overlay: failed gdk_init_check\n";
    ASSERT_TRUE(waitFor([&] { return program.err().find(failed) != std::string::npos; }, generous))
        << program.err();
    const std::string err = program.err();
    EXPECT_EQ(err, "rect-overlay: interface 'wl_display' has no event 5\n" + failed);
    program.signal(SIGQUIT);
    EXPECT_EQ(program.wait(generous), 0);
}

// ---- weston: no layer shell ----

// Also where GDK_BACKEND names X11 after Wayland: X11 may be tried, and is.
TEST(Weston, WithoutALayerShellTheOutlineGoesThroughXWayland) {
    WaylandSession session(Compositor::weston);
    for (const std::vector<std::string>& environment :
         {std::vector<std::string>{}, std::vector<std::string>{"GDK_BACKEND=wayland,x11"}}) {
        SCOPED_TRACE(environment.empty() ? "GDK_BACKEND unset" : environment[0]);
        Process program(session.command(overlayCommand(region), environment), {});
        EXPECT_TRUE(waitFor([&] { return hasOverlayWindow(session, "1920x1080+0+0"); }, generous))
            << program.err();
        EXPECT_EQ(program.err(), "");
        EXPECT_TRUE(program.running());
        program.signal(SIGQUIT);
        EXPECT_EQ(program.wait(generous), 0);
        EXPECT_TRUE(waitFor([&] { return !hasOverlayWindow(session, "1920x1080+0+0"); }, generous));
    }
}

TEST(Weston, AnExplicitWaylandBackendCannotPlaceTheWindow) {
    WaylandSession session(Compositor::weston);
    Process program(session.command(overlayCommand(region), {"GDK_BACKEND=wayland"}), {});
    ASSERT_TRUE(waitFor([&] { return !program.err().empty(); }, generous));
    EXPECT_EQ(program.err(), "rect-overlay: display backend cannot place windows on the screen\n");
    EXPECT_TRUE(program.running());
    program.signal(SIGQUIT);
    EXPECT_EQ(program.wait(generous), 0);
}

} // namespace
