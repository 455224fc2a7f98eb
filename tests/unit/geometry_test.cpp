#include "geometry.h"
#include "raster.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

using namespace rectoverlay;

// Found by argument lookup from inside the standard library, so beside PixelBox itself.
namespace rectoverlay {
bool operator==(const PixelBox& a, const PixelBox& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}
std::ostream& operator<<(std::ostream& os, const PixelBox& b) {
    return os << b.width << 'x' << b.height << '+' << b.x << '+' << b.y;
}
} // namespace rectoverlay

namespace {

const PixelBox left{0, 0, 1920, 1080};
const PixelBox right{1920, 0, 1920, 1080};

struct HitCase {
    Rect rect;
    PixelBox monitor;
    int32_t scale;
    bool holds;
};

std::ostream& operator<<(std::ostream& os, const Rect& r) {
    return os << r.width << 'x' << r.height << '+' << r.left << '+' << r.top;
}
void PrintTo(const HitCase& c, std::ostream* os) {
    *os << c.rect << " on " << c.monitor << " at scale " << c.scale;
}

class HoldsCentre : public testing::TestWithParam<HitCase> {};

TEST_P(HoldsCentre, OpenAtLeftAndTopClosedAtRightAndBottom) {
    const HitCase& c = GetParam();
    EXPECT_EQ(holdsCentre(c.rect, c.monitor, c.scale), c.holds);
}

constexpr int32_t maxInt = std::numeric_limits<int32_t>::max();

INSTANTIATE_TEST_SUITE_P(
    Table, HoldsCentre,
    testing::Values(
        // cx 1920 lies on the seam and belongs to the left monitor; 1921 to the right one.
        HitCase{{1900, 500, 40, 10}, left, 1, true}, HitCase{{1900, 500, 40, 10}, right, 1, false},
        HitCase{{1901, 500, 40, 10}, left, 1, false}, HitCase{{1901, 500, 40, 10}, right, 1, true},
        // A centre on x 0 or y 0 lies on no monitor that starts there...
        HitCase{{0, 500, 0, 10}, left, 1, false}, HitCase{{0, 500, 1, 10}, left, 1, false},
        HitCase{{500, 0, 10, 1}, left, 1, false},
        // ...but on one that reaches it from the left.
        HitCase{{0, 500, 0, 10}, {-1920, 0, 1920, 1080}, 1, true},
        HitCase{{1920, 1080, 0, 0}, left, 1, true}, HitCase{{1920, 1081, 0, 0}, left, 1, false},
        // At scale 2 the monitor covers device pixels up to twice its logical size.
        HitCase{{3840, 2160, 0, 0}, left, 2, true}, HitCase{{3841, 100, 0, 0}, left, 2, false},
        HitCase{{1, 1, 0, 0}, left, 2, true},
        // Sums past 32 bits must not wrap round onto a monitor.
        HitCase{{maxInt, maxInt, uint32_t(maxInt), uint32_t(maxInt)}, left, 1, false},
        HitCase{{maxInt, maxInt, 4294967295u, 4294967295u},
                {-2147483647, -2147483647, maxInt, maxInt},
                2,
                false}));

struct PathCase {
    Rect rect;
    PixelBox monitor;
    int32_t scale;
    uint32_t lineWidth;
    StrokePath path;
};

void PrintTo(const PathCase& c, std::ostream* os) {
    *os << c.rect << " on " << c.monitor << " at scale " << c.scale << " width " << c.lineWidth;
}

class Stroke : public testing::TestWithParam<PathCase> {};

TEST_P(Stroke, LiesInsideTheRegionRelativeToTheWindow) {
    const PathCase& c = GetParam();
    const StrokePath p = strokePath(c.rect, c.monitor, c.scale, c.lineWidth);
    EXPECT_EQ(p.x, c.path.x);
    EXPECT_EQ(p.y, c.path.y);
    EXPECT_EQ(p.width, c.path.width);
    EXPECT_EQ(p.height, c.path.height);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Stroke,
    testing::Values(PathCase{{100, 50, 200, 100}, left, 1, 3, {101, 51, 198, 98}},
                    PathCase{{100, 50, 200, 100}, left, 2, 3, {51, 26, 98, 48}},
                    PathCase{{2020, 50, 200, 100}, right, 1, 3, {101, 51, 198, 98}},
                    // Widths 3 and 4 share inset 1 and shrink 2; 5 has 2 and 4; 1 has none.
                    PathCase{{100, 50, 200, 100}, left, 1, 4, {101, 51, 198, 98}},
                    PathCase{{100, 50, 200, 100}, left, 1, 5, {102, 52, 196, 96}},
                    PathCase{{100, 50, 200, 100}, left, 1, 1, {100, 50, 200, 100}},
                    // A zero width runs the path leftwards.
                    PathCase{{100, 50, 0, 100}, left, 1, 3, {101, 51, -2, 98}},
                    // Odd values at scale 2 are truncated.
                    PathCase{{101, 51, 201, 101}, left, 2, 3, {51, 26, 98, 48}},
                    // A reset region on a monitor away from the origin lies off its window.
                    PathCase{{0, 0, 0, 0}, right, 1, 3, {-1919, 1, -2, -2}},
                    PathCase{
                        {maxInt, maxInt, 4294967295u, 0},
                        {-2147483647, 0, 1, 1},
                        1,
                        3,
                        {int64_t{maxInt} + 2147483647 + 1, maxInt + int64_t{1}, 4294967293, -2}}));

struct FootprintCase {
    const char* name;
    Rect rect;
    PixelBox monitor;
    int32_t scale;
    std::vector<PixelBox> boxes;
};

void PrintTo(const FootprintCase& c, std::ostream* os) {
    *os << c.name;
}

class Footprint : public testing::TestWithParam<FootprintCase> {};

TEST_P(Footprint, HoldsThePixelsTheStrokeTouches) {
    const FootprintCase& c = GetParam();
    EXPECT_EQ(outlineFootprint(c.rect, c.monitor, c.scale, 3), c.boxes);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Footprint,
    testing::Values(
        // The path 101,51,198,98 stroked 3 wide reaches from 99.5 to 300.5 and 49.5 to 150.5,
        // and covers 102.5 to 297.5 and 52.5 to 147.5 inside it not at all.
        FootprintCase{"Frame",
                      {100, 50, 200, 100},
                      left,
                      1,
                      {{99, 49, 202, 4}, {99, 147, 202, 4}, {99, 53, 4, 94}, {297, 53, 4, 94}}},
        // At scale 2 the edges fall on whole device pixels: 6 wide, nothing half covered.
        FootprintCase{"ScaleTwo",
                      {100, 50, 200, 100},
                      left,
                      2,
                      {{99, 49, 202, 6}, {99, 145, 202, 6}, {99, 55, 6, 90}, {295, 55, 6, 90}}},
        FootprintCase{"SecondMonitor",
                      {2020, 50, 200, 100},
                      right,
                      1,
                      {{99, 49, 202, 4}, {99, 147, 202, 4}, {99, 53, 4, 94}, {297, 53, 4, 94}}},
        // A zero-size region strokes the path 101,51,-2,-2: a solid square about its corner.
        FootprintCase{"ZeroSize", {100, 50, 0, 0}, left, 1, {{97, 47, 6, 6}}},
        // A width of 2 flattens the path to a line: its ends get no caps.
        FootprintCase{"FlatPath", {100, 50, 2, 100}, left, 1, {{99, 51, 4, 98}}},
        FootprintCase{"PointPath", {100, 50, 2, 2}, left, 1, {}},
        // The reset mark: the square about 1,1, of which the window holds the lower right.
        FootprintCase{"ResetMark", {0, 0, 0, 0}, left, 1, {{0, 0, 3, 3}}},
        FootprintCase{"ResetMarkOffTheWindow", {0, 0, 0, 0}, right, 1, {}},
        FootprintCase{"LargerThanTheMonitor",
                      {0, 0, 4000, 3000},
                      left,
                      1,
                      {{0, 0, 1920, 3}, {0, 3, 3, 1077}}},
        FootprintCase{"PartlyOffTheWindow",
                      {3700, 1000, 400, 200},
                      right,
                      1,
                      {{1779, 999, 141, 4}, {1779, 1003, 4, 77}}},
        FootprintCase{"AtTheLimits",
                      {0, 0, 4294967295u, 4294967295u},
                      left,
                      2,
                      {{0, 0, 3840, 5}, {0, 5, 5, 2155}}},
        FootprintCase{"BeyondTheLimits",
                      {maxInt, maxInt, 4294967295u, 4294967295u},
                      {-2147483647, -2147483647, maxInt, maxInt},
                      1,
                      {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Which device pixels of the window cairo's own rasteriser touches when it strokes the path as
// the overlay's paint does.
std::vector<bool> strokedPixels(const StrokePath& path, const PixelBox& monitor, int32_t scale,
                                uint32_t lineWidth) {
    return cairoStroke(double(path.x), double(path.y), double(path.width), double(path.height),
                       double(lineWidth), monitor.width * scale, monitor.height * scale, scale);
}

// Every combination of small sizes, line widths, scales and positions that put the outline
// inside the window or across any of its edges, against cairo's own rasteriser.
TEST(Footprint, MatchesWhatCairoTouches) {
    const PixelBox monitor{0, 0, 24, 20};
    int mismatches = 0;
    for (int32_t scale : {1, 2})
        for (uint32_t lineWidth : {1u, 2u, 3u, 4u, 5u})
            for (int32_t origin : {-7, 0, 5, 15})
                for (uint32_t w = 0; w <= 13 * uint32_t(scale); ++w)
                    for (uint32_t h : {0u, 1u, 2u, 3u, 4u, 6u, 9u, 12u}) {
                        const Rect rect{origin * scale, (origin + 1) * scale, w, h * scale};
                        const std::vector<bool> cairo = strokedPixels(
                            strokePath(rect, monitor, scale, lineWidth), monitor, scale, lineWidth);
                        const int width = monitor.width * scale, height = monitor.height * scale;
                        std::vector<bool> ours(cairo.size());
                        const bool valid = markBoxes(
                            outlineFootprint(rect, monitor, scale, lineWidth), width, height, ours);
                        if (!valid || ours != cairo) {
                            ADD_FAILURE() << "scale " << scale << ", line " << lineWidth
                                          << ", region " << rect.left << "," << rect.top << " "
                                          << rect.width << "x" << rect.height
                                          << (valid ? "" : ": boxes overlap or leave the window");
                            if (++mismatches == 10)
                                return;
                        }
                    }
}

// The device pixels of the window that a stroke of the path touches, found pixel by pixel from
// what a stroke is: each side widened by half the line width to either side, and at a right-angle
// corner by as much along it (the miter). A side of no length strokes nothing, and the sides of a
// flat path do not reach past their ends. A pixel is touched when it shares an area with a side's
// band. Counted in 1 / (2 * scale) logical pixels, where every edge is whole.
std::vector<bool> pixelsOfTheStroke(const StrokePath& path, const PixelBox& monitor, int32_t scale,
                                    uint32_t lineWidth) {
    const int width = monitor.width * scale, height = monitor.height * scale;
    const int64_t unit = 2 * scale, reach = int64_t{lineWidth} * scale;
    const int64_t x0 = unit * std::min(path.x, path.x + path.width);
    const int64_t x1 = unit * std::max(path.x, path.x + path.width);
    const int64_t y0 = unit * std::min(path.y, path.y + path.height);
    const int64_t y1 = unit * std::max(path.y, path.y + path.height);
    struct Band {
        int64_t left, right, top, bottom;
    };
    std::vector<Band> bands;
    const int64_t alongX = path.height == 0 ? 0 : reach, alongY = path.width == 0 ? 0 : reach;
    if (path.width != 0)
        for (const int64_t y : {y0, y1})
            bands.push_back({x0 - alongX, x1 + alongX, y - reach, y + reach});
    if (path.height != 0)
        for (const int64_t x : {x0, x1})
            bands.push_back({x - reach, x + reach, y0 - alongY, y1 + alongY});
    std::vector<bool> touched(size_t(width * height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (const Band& b : bands)
                if (b.left < 2 * x + 2 && 2 * x < b.right && b.top < 2 * y + 2 && 2 * y < b.bottom)
                    touched[size_t(y * width + x)] = true;
    return touched;
}

// The path the outline of a region is stroked on, reckoned from the rule the overlay follows: a
// line 3 pixels wide along the inside of the region's border, in whole logical pixels of the
// window that covers the monitor (odd device values cut down). Centred on whole pixels, an odd
// line cannot lie wholly inside: it lies one pixel in, from half a pixel outside the border to
// two and a half inside, so its path is the region less one pixel on every side.
StrokePath outlinePathOf(const Rect& rect, const PixelBox& monitor, int32_t scale) {
    const int64_t left = int64_t{rect.left} / scale - monitor.x;
    const int64_t top = int64_t{rect.top} / scale - monitor.y;
    const int64_t right = left + int64_t{rect.width} / scale;
    const int64_t bottom = top + int64_t{rect.height} / scale;
    return {left + 1, top + 1, (right - 1) - (left + 1), (bottom - 1) - (top + 1)};
}

// The pixels as rows of '#' (touched) and '.', for a failure that a person can read.
std::string picture(const std::vector<bool>& touched, int width) {
    std::string rows = "\n";
    for (size_t i = 0; i < touched.size(); ++i)
        rows += std::string(touched[i] ? "#" : ".") + ((i + 1) % size_t(width) ? "" : "\n");
    return rows;
}

struct FarCase {
    const char* name;
    Rect rect;
    PixelBox monitor;
    int32_t scale;
};

void PrintTo(const FarCase& c, std::ostream* os) {
    *os << c.name;
}

class FarRegion : public testing::TestWithParam<FarCase> {};

// cairo's fixed-point coordinates end at 2^23 pixels: a side beyond that is dropped or bent,
// and sides on the window with it.
TEST_P(FarRegion, DrawsTheEdgesOnTheWindow) {
    const FarCase& c = GetParam();
    const StrokePath path = outlinePathOf(c.rect, c.monitor, c.scale);
    const int width = c.monitor.width * c.scale;
    const std::string expected = picture(pixelsOfTheStroke(path, c.monitor, c.scale, 3), width);
    const StrokePath cut = windowStrokePath(c.rect, c.monitor, c.scale, 3);
    EXPECT_EQ(picture(strokedPixels(cut, c.monitor, c.scale, 3), width), expected);
    // Where cairo can stroke the path itself, it agrees with the reckoning above.
    const int64_t far = 1 << 20;
    if (std::abs(path.x) < far && std::abs(path.y) < far && std::abs(path.width) < far &&
        std::abs(path.height) < far) {
        EXPECT_EQ(picture(strokedPixels(path, c.monitor, c.scale, 3), width), expected);
    }
}

const PixelBox small{0, 0, 24, 20};
constexpr int32_t minInt = std::numeric_limits<int32_t>::min();
constexpr uint32_t maxUnsigned = std::numeric_limits<uint32_t>::max();

INSTANTIATE_TEST_SUITE_P(
    Table, FarRegion,
    testing::Values(
        FarCase{"Near", {5, 6, 10, 8}, small, 1},
        FarCase{"NearAtScaleTwo", {9, 11, 21, 17}, small, 2},
        FarCase{"AcrossTheWindow", {-5, -6, 40, 30}, small, 1},
        FarCase{"RightSideBelowTwoToThe23", {5, 6, 8388600, 8}, small, 1},
        FarCase{"WidthTwoToThe23LessOne", {5, 6, 8388607, 8}, small, 1},
        FarCase{"WidthTwoToThe23", {5, 6, 8388608, 8}, small, 1},
        FarCase{"WidthTwoToThe31LessOne", {5, 6, uint32_t(maxInt), 8}, small, 1},
        FarCase{"WidthTwoToThe32LessOne", {5, 6, maxUnsigned, 8}, small, 1},
        FarCase{"HeightTwoToThe32LessOne", {5, 6, 8, maxUnsigned}, small, 1},
        FarCase{"BothTwoToThe32LessOne", {5, 6, maxUnsigned, maxUnsigned}, small, 1},
        FarCase{"BothTwoToThe32LessOneAtScaleTwo", {9, 11, maxUnsigned, maxUnsigned}, small, 2},
        FarCase{"LargeNegativeLeft", {minInt, 6, 2147483648u + 15, 8}, small, 1},
        FarCase{"LargeNegativeTop", {5, minInt, 8, 2147483648u + 12}, small, 1},
        FarCase{"LargeNegativeLeftAndTop", {minInt, minInt, 2147483658u, 2147483658u}, small, 2},
        FarCase{"LargeNegativeLeftAllOff", {minInt, 6, 10, 8}, small, 1},
        FarCase{"BeyondTheRightAllOff", {8388700, 6, 10, 8}, small, 1},
        FarCase{"WholeWindowInside", {minInt, minInt, maxUnsigned, maxUnsigned}, small, 1},
        FarCase{"FlatAndLong", {5, 6, 2, maxUnsigned}, small, 1},
        FarCase{"LeftwardsAndLong", {5, 6, 0, maxUnsigned}, small, 1},
        FarCase{
            "MonitorFarFromTheOrigin", {1073741005, 6, maxUnsigned, 8}, {1073741000, 0, 24, 20}, 1},
        FarCase{"MonitorFarLeftOfTheOrigin",
                {minInt, 6, 2147483648u - 1073741000 + 15, 8},
                {-1073741000, 0, 24, 20},
                1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Footprint, LogicalCoverRoundsOutwards) {
    EXPECT_EQ(logicalCover({{99, 49, 202, 6}, {0, 0, 3, 3}}, 2),
              (std::vector<PixelBox>{{49, 24, 102, 4}, {0, 0, 2, 2}}));
    EXPECT_EQ(logicalCover({{99, 49, 202, 4}}, 1), (std::vector<PixelBox>{{99, 49, 202, 4}}));
}

struct RepaintCase {
    const char* name;
    std::vector<PixelBox> before, after;
};

void PrintTo(const RepaintCase& c, std::ostream* os) {
    *os << c.name;
}

const PixelBox repaintMonitor{0, 0, 240, 180};

std::vector<PixelBox> outlineOn(const Rect& rect, int32_t scale = 1) {
    return outlineFootprint(rect, repaintMonitor, scale, 3);
}

// The pixels of the monitor (at scale 2, of its device pixels) that lie in any of the boxes,
// marked one by one.
std::vector<bool> pixelsIn(const std::vector<PixelBox>& boxes) {
    const int width = 2 * repaintMonitor.width, height = 2 * repaintMonitor.height;
    std::vector<bool> in(size_t(width * height));
    for (const PixelBox& b : boxes)
        for (int y = std::max(0, b.y); y < std::min(height, b.y + b.height); ++y)
            for (int x = std::max(0, b.x); x < std::min(width, b.x + b.width); ++x)
                in[size_t(y * width + x)] = true;
    return in;
}

int64_t areaOf(const std::vector<PixelBox>& boxes) {
    int64_t area = 0;
    for (const PixelBox& b : boxes)
        area += int64_t{b.width} * b.height;
    return area;
}

class Repaint : public testing::TestWithParam<RepaintCase> {};

// A move repaints the pixels of the old footprint and the new one, and nothing between them:
// painted pixels beyond them would cost the server what the area inside the outline costs, and
// a pixel of either left out would leave an old stroke or miss part of the new one.
TEST_P(Repaint, PaintsEveryPixelOfEitherSetAndNoOther) {
    const RepaintCase& c = GetParam();
    std::vector<PixelBox> given = c.before;
    given.insert(given.end(), c.after.begin(), c.after.end());
    const std::vector<PixelBox> boxes = repaintBoxes(c.before, c.after);
    const int width = 2 * repaintMonitor.width;
    EXPECT_EQ(picture(pixelsIn(boxes), width), picture(pixelsIn(given), width));
    for (const PixelBox& b : boxes)
        EXPECT_TRUE(b.width > 0 && b.height > 0) << b;
    EXPECT_LE(boxes.size(), given.size());
    EXPECT_LE(areaOf(boxes), areaOf(given));
}

INSTANTIATE_TEST_SUITE_P(
    Moves, Repaint,
    testing::Values(
        RepaintCase{"TenPixelsRight", outlineOn({20, 20, 150, 100}), outlineOn({30, 20, 150, 100})},
        RepaintCase{"TenPixelsDown", outlineOn({20, 20, 150, 100}), outlineOn({20, 30, 150, 100})},
        RepaintCase{"OnePixelDiagonally", outlineOn({20, 20, 150, 100}),
                    outlineOn({21, 21, 150, 100})},
        RepaintCase{"FarAway", outlineOn({5, 5, 20, 20}), outlineOn({180, 120, 40, 40})},
        RepaintCase{"IntoItself", outlineOn({20, 20, 150, 100}), outlineOn({60, 50, 20, 10})},
        RepaintCase{"OntoTheSamePlace", outlineOn({20, 20, 150, 100}),
                    outlineOn({20, 20, 150, 100})},
        RepaintCase{"OffTheEdges", outlineOn({-10, -10, 300, 100}), outlineOn({200, 150, 90, 90})},
        RepaintCase{"FlatToFull", outlineOn({20, 20, 150, 0}), outlineOn({20, 20, 150, 4})},
        RepaintCase{"AtScaleTwo", outlineOn({41, 40, 301, 200}, 2),
                    outlineOn({61, 41, 301, 200}, 2)},
        RepaintCase{"FirstShown", {}, outlineOn({20, 20, 150, 100})},
        RepaintCase{"TouchingAndApart",
                    {{0, 0, 10, 4}, {10, 0, 5, 4}, {15, 4, 5, 5}, {0, 20, 10, 4}},
                    {{15, 9, 5, 1}, {2, 1, 3, 2}, {0, 0, 0, 9}, {11, 20, 5, 4}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Boxes merge only where their union is a box: the rows a move along them keeps in common. A
// move along a row paints in six boxes, a move onto the same place in the four of one footprint.
TEST(Repaint, MergesTheSidesAMoveKeepsInItsRows) {
    EXPECT_EQ(repaintBoxes(outlineOn({20, 20, 150, 100}), outlineOn({30, 20, 150, 100})).size(),
              6u);
    EXPECT_EQ(repaintBoxes(outlineOn({20, 20, 150, 100}), outlineOn({20, 20, 150, 100})).size(),
              4u);
    EXPECT_EQ(repaintBoxes({{0, 0, 10, 4}}, {{10, 0, 5, 4}}),
              (std::vector<PixelBox>{{0, 0, 15, 4}}));
    EXPECT_EQ(repaintBoxes({{0, 0, 10, 4}}, {{11, 0, 5, 4}}).size(), 2u);
    // A box that another holds adds nothing.
    EXPECT_EQ(repaintBoxes({{0, 0, 10, 10}}, {{2, 2, 3, 3}}),
              (std::vector<PixelBox>{{0, 0, 10, 10}}));
}

TEST(LineWidth, WholePixelsOfTheAbsoluteValueAtLeastOne) {
    EXPECT_EQ(lineWidthFor(3.0), 3u);
    EXPECT_EQ(lineWidthFor(-2.7), 2u);
    EXPECT_EQ(lineWidthFor(4.99), 4u);
    EXPECT_EQ(lineWidthFor(0.5), 1u);
    EXPECT_EQ(lineWidthFor(0.0), 1u);
    EXPECT_EQ(lineWidthFor(std::nan("")), 1u);
    EXPECT_EQ(lineWidthFor(1e300), uint32_t(maxInt));
}

} // namespace
