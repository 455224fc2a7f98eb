// The window's shape: only the pixels the outline touches belong to the window, under each
// compositor, at scale 1 and 2, however the region moves.
#include "desktop.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>

#include <memory>
#include <ostream>
#include <string>

namespace {

using namespace std::chrono_literals;

const std::vector<MonitorLayout> oneMonitor = {{0, 0, 1920, 1080}};

struct RegionDeleter {
    void operator()(Region region) const { XDestroyRegion(region); }
};
using OwnedRegion = std::unique_ptr<std::remove_pointer_t<Region>, RegionDeleter>;

OwnedRegion regionOf(const std::vector<XRectangle>& rectangles) {
    OwnedRegion region{XCreateRegion()};
    for (XRectangle r : rectangles)
        XUnionRectWithRegion(&r, region.get(), region.get());
    return region;
}

std::vector<XRectangle> boundingShape(Display* x, Window w) {
    int count = 0, ordering = 0;
    XRectangle* rectangles = XShapeGetRectangles(x, w, ShapeBounding, &count, &ordering);
    std::vector<XRectangle> result(rectangles, rectangles + count);
    XFree(rectangles);
    return result;
}

std::string describe(const std::vector<XRectangle>& rectangles) {
    std::string text;
    for (const XRectangle& r : rectangles)
        text += std::to_string(r.width) + "x" + std::to_string(r.height) + "+" +
                std::to_string(r.x) + "+" + std::to_string(r.y) + " ";
    return text;
}

XRectangle rectangleOf(const Box& b) {
    return {short(b.x), short(b.y), static_cast<unsigned short>(b.width),
            static_cast<unsigned short>(b.height)};
}

struct ShapeCase {
    const char* name;
    const Session* session;
    int scale;
};

void PrintTo(const ShapeCase& c, std::ostream* os) {
    *os << c.name;
}

class Shape : public testing::TestWithParam<ShapeCase> {};

// Each step moves the outline through the library; the shape must follow, and the screen must
// then differ from the bare desktop in the footprint's pixels and nowhere else.
TEST_P(Shape, FollowsTheFootprintAndTheScreenShowsNothingElse) {
    const ShapeCase& c = GetParam();
    Desktop desktop(*c.session, oneMonitor);
    Process client(clientCommand({"100", "50", "200", "100"}),
                   desktopEnvironment(desktop, {"GDK_SCALE=" + std::to_string(c.scale)}));
    ASSERT_TRUE(waitFor([&] { return desktop.overlays().size() == 1; }, 20s));
    const Window window = desktop.overlays()[0];

    struct Step {
        const char* command;
        Box region;
    };
    const std::vector<Step> steps{
        {"", {100, 50, 200, 100}},
        {"set 600 400 200 100", {600, 400, 200, 100}},
        {"set 601 401 201 101", {601, 401, 201, 101}}, // truncated at scale 2
        // Runs off the screen, its centre still on the monitor (one elsewhere hides the outline).
        {"set 1800 1000 236 160", {1800, 1000, 236, 160}},
        {"set 300 300 0 0", {300, 300, 0, 0}},
        {"set 300 300 4 100", {300, 300, 4, 100}}, // a flat path at scale 2
        {"set 500 500 2 2", {500, 500, 2, 2}},     // nothing at all at scale 1
        {"set 0 0 3800 2100", {0, 0, 3800, 2100}},
        {"reset", {0, 0, 0, 0}},
        {"set 700 400 100 100", {700, 400, 100, 100}},
    };
    size_t answers = 0;
    for (const Step& step : steps) {
        if (*step.command) {
            client.send(step.command);
            ++answers;
            ASSERT_TRUE(waitFor([&] { return client.lines("ok") == answers; }, 20s))
                << step.command;
        }
        const Box& r = step.region;
        const OutlinePixels footprint =
            outlinePixels(r.x, r.y, r.width, r.height, c.scale, 1920, 1080);
        const int area = footprint.area();
        std::vector<XRectangle> expected;
        if (area > 0)
            expected.push_back(rectangleOf(footprint.outer));
        OwnedRegion wanted = regionOf(expected);
        if (footprint.hole.area() > 0)
            XSubtractRegion(wanted.get(), regionOf({rectangleOf(footprint.hole)}).get(),
                            wanted.get());
        EXPECT_TRUE(waitFor(
            [&] {
                return XEqualRegion(regionOf(boundingShape(desktop.x(), window)).get(),
                                    wanted.get());
            },
            20s))
            << "after \"" << step.command << "\" the shape is "
            << describe(boundingShape(desktop.x(), window)) << "instead of the outer box "
            << describe(expected) << "less the hole " << describe({rectangleOf(footprint.hole)});
        // A compositor may leave the last outline on the screen for a window whose shape
        // becomes empty; one that is unmapped it repaints.
        EXPECT_TRUE(waitFor([&] { return desktop.viewable({window}) == (area > 0); }, 20s))
            << "after \"" << step.command
            << "\" the window must be mapped only with pixels to show";
        // Every changed pixel lies in the outer box and none in the hole, and there are as many
        // as the outline touches.
        const Box &outer = footprint.outer, &hole = footprint.hole;
        auto screenShowsTheFootprint = [&] {
            return desktop.changedPixels(0, 0, 1920, 1080) == area &&
                   (area == 0 ||
                    desktop.changedPixels(outer.x, outer.y, outer.width, outer.height) == area) &&
                   (hole.area() == 0 ||
                    desktop.changedPixels(hole.x, hole.y, hole.width, hole.height) == 0);
        };
        EXPECT_TRUE(waitFor(screenShowsTheFootprint, 20s))
            << "after \"" << step.command << "\" " << desktop.changedPixels(0, 0, 1920, 1080)
            << " pixels differ from the desktop, the footprint has " << area;
    }
    client.send("destroy");
    EXPECT_EQ(client.wait(20s), 0);
    EXPECT_EQ(client.err(), "");
}

INSTANTIATE_TEST_SUITE_P(Table, Shape,
                         testing::Values(ShapeCase{"PicomXrender", &picomAlone, 1},
                                         ShapeCase{"PicomXrenderScaleTwo", &picomAlone, 2},
                                         ShapeCase{"PicomGlx", &picomGlxAlone, 1},
                                         ShapeCase{"PicomGlxScaleTwo", &picomGlxAlone, 2},
                                         ShapeCase{"Xcompmgr", &xcompmgrAlone, 1},
                                         ShapeCase{"XcompmgrScaleTwo", &xcompmgrAlone, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
