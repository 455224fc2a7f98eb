#include "geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

const MonitorArea left{0, 0, 1920, 1080};
const MonitorArea right{1920, 0, 1920, 1080};

struct HitCase {
    Rect rect;
    MonitorArea monitor;
    int32_t scale;
    bool holds;
};

std::ostream& operator<<(std::ostream& os, const Rect& r) {
    return os << r.width << 'x' << r.height << '+' << r.left << '+' << r.top;
}
std::ostream& operator<<(std::ostream& os, const MonitorArea& m) {
    return os << m.width << 'x' << m.height << '+' << m.x << '+' << m.y;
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
    MonitorArea monitor;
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
