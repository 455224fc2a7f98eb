// The outline follows the monitors when their layout changes under it, as xrandr changes them.
// These run on xcompmgr: picom 9.1 with its xrender backend now and then goes on painting only
// the old screen after the screen grows, under load (2 of 24 runs), outline or not.
#include "desktop.h"
#include "outline_probes.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>

namespace {

using namespace std::chrono_literals;

const std::vector<MonitorLayout> oneMonitor{{0, 0, 1920, 1080}};
const MonitorLayout off{0, 0, 0, 0};

struct LayoutCase {
    const char* name;
    std::vector<MonitorLayout> before, after;
    int left, top, width, height;
    std::vector<Probe> probes; // solid pixels of the whole outline in the layout after
    // A change that leaves the region's monitor as it was leaves the window alone: a new one
    // would flash.
    bool sameWindow = false;
};

void PrintTo(const LayoutCase& c, std::ostream* os) {
    *os << c.name;
}

// The middle of each edge's stroke: the path lies one pixel inside the region.
std::vector<Probe> edges(int left, int top, int width, int height) {
    const int cx = left + width / 2, cy = top + height / 2;
    return {
        {left + 1, cy, 1}, {left + width - 2, cy, 1}, {cx, top + 1, 1}, {cx, top + height - 2, 1}};
}

class Layout : public testing::TestWithParam<LayoutCase> {};

TEST_P(Layout, TheOutlineLiesWhereTheRegionIsWhole) {
    const LayoutCase& c = GetParam();
    Desktop desktop(xcompmgrAlone, c.before);
    Process program(
        overlayCommand({"-p", std::to_string(c.left) + "x" + std::to_string(c.top), "-s",
                        std::to_string(c.width) + "x" + std::to_string(c.height)}),
        desktopEnvironment(desktop));
    ASSERT_TRUE(waitFor([&] { return desktop.overlays().size() == 1; })) << program.err();
    const Window before = desktop.overlays()[0];
    desktop.layOut(c.after);
    // Nothing but the outline differs from the desktop on any monitor. (What lies off every
    // monitor is shown nowhere, and compositors leave it as it comes.)
    const auto changed = [&] {
        int sum = 0;
        for (const MonitorLayout& m : c.after)
            if (m.width > 0)
                sum += desktop.changedPixels(m.x, m.y, m.width, m.height);
        return sum;
    };
    EXPECT_TRUE(waitFor([&] {
        return shows(desktop, c.probes) && changed() == footprint(c.width, c.height);
    })) << "changed pixels: "
        << changed() << ", expected " << footprint(c.width, c.height);
    if (c.sameWindow) {
        EXPECT_EQ(desktop.overlays(), std::vector<Window>{before});
    }
    program.signal(SIGQUIT);
    EXPECT_EQ(program.wait(), 0);
    EXPECT_EQ(program.err(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Table, Layout,
    testing::Values(
        // The region reaches past the monitor's right and bottom edges until the monitor grows.
        LayoutCase{"MonitorGrows",
                   oneMonitor,
                   {{0, 0, 2560, 1440}},
                   1500,
                   800,
                   600,
                   400,
                   edges(1500, 800, 600, 400)},
        // In each case the region reaches beyond the window that covered the monitor before.
        // xrandr keeps the layout's top left corner at the origin, so the second monitor
        // moves down.
        LayoutCase{"MonitorMoves",
                   twoMonitors,
                   {twoMonitors[0], {1920, 200, 1920, 1080}},
                   2000,
                   800,
                   600,
                   400,
                   edges(2000, 800, 600, 400)},
        // Another output takes the place of the one that held the region, larger.
        LayoutCase{"OutputReplaced",
                   twoMonitors,
                   {off, {0, 0, 2560, 1440}},
                   1500,
                   800,
                   600,
                   400,
                   edges(1500, 800, 600, 400)},
        // The other monitor shrinks beside the one that holds the region.
        LayoutCase{"OtherMonitorShrinks",
                   twoMonitors,
                   {twoMonitors[0], {1920, 0, 1280, 720}},
                   100,
                   50,
                   200,
                   100,
                   edges(100, 50, 200, 100),
                   true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Layout, WithNoMonitorUnderTheCentreTheOutlineGoesAndComesBack) {
    Desktop desktop(xcompmgrAlone);
    Process program(overlayCommand({"-p", "2020x50", "-s", "200x100"}),
                    desktopEnvironment(desktop));
    ASSERT_TRUE(waitFor([&] { return shows(desktop, scaleOneProbes(1920)); })) << program.err();
    desktop.layOut({twoMonitors[0], off});
    EXPECT_TRUE(waitFor([&] { return desktop.overlays().empty(); }));
    EXPECT_TRUE(waitFor([&] { return !program.err().empty(); }));
    // Another change that leaves the centre uncovered says nothing more.
    desktop.layOut({{0, 0, 1600, 900}, off});
    desktop.layOut(twoMonitors);
    EXPECT_TRUE(waitFor([&] { return shows(desktop, scaleOneProbes(1920)); }));
    EXPECT_EQ(desktop.changedPixels(0, 0, 3840, 1080), footprint(200, 100));
    program.signal(SIGQUIT);
    EXPECT_EQ(program.wait(), 0);
    EXPECT_EQ(program.err(), "rect-overlay: could not identify monitor\n");
}

} // namespace
