/*
 * Checks the geometry of outputs whose scale may be a fraction. Regions are given in device pixels
 * and outputs in logical ones, and the scale, a ratio of two integers, joins them. The tests
 * follow the order in which the results build on each other: scale, the output that holds a
 * region's centre, buffer size, stroke, and the boxes the stroke covers. Expected numbers are
 * written out in tables, except for the last step, which is compared with cairo's own rasteriser.
 */
#include "raster.h"
#include "wayland/output_geometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <ostream>
#include <vector>

using namespace rectoverlay;

namespace {

constexpr int32_t maxInt = std::numeric_limits<int32_t>::max();

// Outputs of 1920 x 1080 device pixels side by side: at scale 1, 1.5 and 2.
const OutputArea one{0, 0, 1920, 1080, {1920, 1920}};
// Its logical x of 1920 lies at device pixel 1920 × 1.5 = 2880, so regions meant for it have a
// left side from about there.
const OutputArea oneAndHalf{1920, 0, 1280, 720, {1920, 1280}};
const OutputArea two{0, 0, 960, 540, {1920, 960}};

// The ratios are compared by cross multiplication, so 1920/1280 and 3/2 count as equal and no
// floating point is involved.
TEST(OutputScale, IsTheDeviceWidthOverTheLogicalWidth) {
    const Scale s = scaleFromMode(1920, 1280);
    EXPECT_EQ(s.device * 2, s.logical * 3);
    EXPECT_FALSE(s.whole());
    EXPECT_TRUE(scaleFromMode(3840, 1920).whole());
    // The preferred scale is counted in 120ths: 180 / 120 = 1.5.
    const Scale preferred = scaleFromPreferred(180);
    EXPECT_EQ(preferred.device * 2, preferred.logical * 3);
    // Nothing known: scale 1.
    for (const Scale& unknown :
         {scaleFromMode(0, 1280), scaleFromMode(1920, 0), scaleFromPreferred(0)})
        EXPECT_EQ(unknown.device, unknown.logical);
}

// rect is in device pixels, while the output's origin and size are logical.
struct CentreCase {
    Rect rect;
    OutputArea output;
    bool holds;
};

std::ostream& operator<<(std::ostream& os, const CentreCase& c) {
    return os << c.rect.width << 'x' << c.rect.height << '+' << c.rect.left << '+' << c.rect.top
              << " on " << c.output.width << 'x' << c.output.height << '+' << c.output.x << '+'
              << c.output.y << " at " << c.output.scale.device << '/' << c.output.scale.logical;
}

class OutputCentre : public testing::TestWithParam<CentreCase> {};

// The centre is the left side plus half the width: 3180 + 150 = 3330 lies between 2880 and 4800.
// In the last row the sum is 4294967294, which in 32 bits would become -2 and fall inside that
// output, whose right edge is at 0.
TEST_P(OutputCentre, OpenAtLeftAndTopClosedAtRightAndBottomAtTheExactScale) {
    const CentreCase& c = GetParam();
    EXPECT_EQ(holdsCentre(c.rect, c.output.box(), c.output.scale), c.holds);
}

INSTANTIATE_TEST_SUITE_P(
    Table, OutputCentre,
    testing::Values(
        // At 1.5 the output at logical 1920 holds 2880 < cx <= 4800 and 0 < cy <= 1080.
        CentreCase{{2880, 100, 0, 0}, oneAndHalf, false},
        CentreCase{{2881, 100, 0, 0}, oneAndHalf, true},
        CentreCase{{4800, 1080, 0, 0}, oneAndHalf, true},
        CentreCase{{4801, 100, 0, 0}, oneAndHalf, false},
        CentreCase{{3000, 1081, 0, 0}, oneAndHalf, false},
        CentreCase{{3180, 150, 300, 150}, oneAndHalf, true},
        // Whole scales as on X11: the seam belongs to the left output.
        CentreCase{{1900, 500, 40, 10}, one, true}, CentreCase{{1901, 500, 40, 10}, one, false},
        CentreCase{{1920, 1080, 0, 0}, two, true}, CentreCase{{1921, 100, 0, 0}, two, false},
        // No wrap past 32 bits.
        CentreCase{{maxInt, maxInt, 4294967295u, 4294967295u},
                   {-2147483647, -2147483647, maxInt, maxInt, {3, 2}},
                   false}));

// The result is an index into the list, or -1 when no output holds the centre. Each output is
// placed by its own scale, so the first ends at device pixel 1920 and the second begins at 2880;
// the centre 2100 of the third region falls between them.
TEST(ChooseOutput, TakesTheFirstThatHoldsTheCentre) {
    EXPECT_EQ(chooseOutput({3180, 150, 300, 150}, {one, oneAndHalf}), 1);
    EXPECT_EQ(chooseOutput({100, 50, 200, 100}, {one, oneAndHalf}), 0);
    EXPECT_EQ(chooseOutput({2000, 50, 200, 100}, {one, oneAndHalf}), -1);
    EXPECT_EQ(chooseOutput({100, 50, 200, 100}, {}), -1);
}

TEST(DeviceSize, IsTheLogicalSizeTimesTheScaleToTheNearestPixel) {
    EXPECT_EQ(deviceSize(oneAndHalf).width, 1920);
    EXPECT_EQ(deviceSize(oneAndHalf).height, 1080);
    // 1366 × 1.25 = 1707.5: a half rounds down.
    EXPECT_EQ(deviceSize({0, 0, 1366, 768, scaleFromPreferred(150)}).width, 1707);
    // 768 × 1.25 is exactly 960, so only the width is rounded.
    EXPECT_EQ(deviceSize({0, 0, 1366, 768, scaleFromPreferred(150)}).height, 960);
}

// The stroke's four sides are those of the line's middle, counted in device pixels from the
// output's corner, and its width is the full thickness of the line.
struct StrokeCase {
    const char* name;
    Rect rect;
    OutputArea output;
    uint32_t lineWidth;
    DeviceStroke stroke;
};

void PrintTo(const StrokeCase& c, std::ostream* os) {
    *os << c.name;
}

class OutputStroke : public testing::TestWithParam<StrokeCase> {};

// Whole scales reckon in logical pixels and multiply afterwards, so at scale 2 a left side of 101
// becomes 50, then 51 with the inset, then 102. Fractional scales keep each device pixel: at 1.5,
// 3181 - 2880 + 1 = 302.
TEST_P(OutputStroke, LiesOnTheDeviceGrid) {
    const StrokeCase& c = GetParam();
    const DeviceStroke s = deviceStroke(c.rect, c.output, c.lineWidth);
    EXPECT_EQ(s.left, c.stroke.left);
    EXPECT_EQ(s.top, c.stroke.top);
    EXPECT_EQ(s.right, c.stroke.right);
    EXPECT_EQ(s.bottom, c.stroke.bottom);
    EXPECT_EQ(s.width, c.stroke.width);
}

INSTANTIATE_TEST_SUITE_P(
    Table, OutputStroke,
    testing::Values(
        // Whole scales: the logical path 101,51,198,98 times the scale, the line 3 × scale.
        StrokeCase{"ScaleOne", {100, 50, 200, 100}, one, 3, {101, 51, 299, 149, 3}},
        StrokeCase{"ScaleTwo", {100, 50, 200, 100}, two, 3, {102, 52, 298, 148, 6}},
        StrokeCase{"ScaleTwoTruncates", {101, 51, 201, 101}, two, 3, {102, 52, 298, 148, 6}},
        // 1.5: 4.5 device pixels of line round down to 4, the inset of 1.5 down to 1.
        StrokeCase{
            "ScaleOneAndAHalf", {3180, 150, 300, 150}, oneAndHalf, 3, {301, 151, 599, 299, 4}},
        StrokeCase{"ScaleOneAndAHalfOddPixels",
                   {3181, 151, 301, 151},
                   oneAndHalf,
                   3,
                   {302, 152, 601, 301, 4}},
        // 1.25: 3.75 rounds up to 4, the inset of 1.25 down to 1.
        StrokeCase{"ScaleOneAndAQuarter",
                   {100, 50, 200, 100},
                   {0, 0, 1536, 864, {1920, 1536}},
                   3,
                   {101, 51, 299, 149, 4}},
        // 1.75: 5.25 rounds to 5, the inset of 1.75 to 2.
        StrokeCase{"ScaleOneAndThreeQuarters",
                   {100, 50, 200, 100},
                   {0, 0, 1097, 617, scaleFromPreferred(210)},
                   3,
                   {102, 52, 298, 148, 5}},
        // An origin of 1921.5 device pixels rounds down to 1921.
        StrokeCase{"ScaleOneAndAHalfOddOrigin",
                   {1921 + 100, 50, 200, 100},
                   {1281, 0, 1280, 720, {1920, 1280}},
                   3,
                   {101, 51, 299, 149, 4}},
        // Sides far off the buffer are pulled to just beyond it, 6 device pixels out.
        StrokeCase{"HugeRegion",
                   {3180, 150, 4294967295u, 4294967295u},
                   oneAndHalf,
                   3,
                   {301, 151, 1926, 1086, 4}},
        StrokeCase{"FarLeft", {-maxInt, 150, 300, 150}, oneAndHalf, 3, {-6, 151, -6, 299, 4}}),
    [](const auto& info) { return std::string(info.param.name); });

// Whether cairo, stroking as the outline does, changes each pixel of the buffer.
std::vector<bool> strokedPixels(const DeviceStroke& s, int width, int height) {
    // Sides are turned into an origin and a size, and no scale is passed, since the stroke is
    // already in device pixels.
    return cairoStroke(s.left, s.top, s.right - s.left, s.bottom - s.top, s.width, width, height);
}

// Regions of many sizes start left of the buffer, at its edge or inside it, and the larger ones
// run past the far sides. Unlike the X11 footprint, which must equal cairo's pixels, this one may
// be a little larger, so the two directions are checked separately.
TEST(StrokeFootprint, HoldsThePixelsCairoTouchesAndLittleMoreInBoxesThatDoNotOverlap) {
    int mismatches = 0;
    for (const Scale scale : {Scale{1, 1}, Scale{3, 2}, Scale{5, 4}, Scale{2, 1}, Scale{7, 4}})
        for (uint32_t lineWidth : {1u, 3u, 4u})
            for (int32_t origin : {-9, 0, 7})
                for (uint32_t w : {0u, 1u, 2u, 3u, 5u, 8u, 13u, 30u})
                    for (uint32_t h : {0u, 2u, 4u, 9u, 30u}) {
                        // 16 and 12 are multiples of 4, so the buffer is whole at each scale here:
                        // 28 x 21 at 7/4.
                        const OutputArea output{0, 0, 16, 12, scale};
                        const PixelBox size = deviceSize(output);
                        const DeviceStroke s =
                            deviceStroke({origin, origin + 2, w, h}, output, lineWidth);
                        const std::vector<bool> cairo = strokedPixels(s, size.width, size.height);
                        std::vector<bool> ours(cairo.size());
                        // markBoxes fills in the pixels of the boxes and returns false if they
                        // overlap or leave the buffer; the later checks are then skipped.
                        bool valid =
                            markBoxes(strokeFootprint(s, size), size.width, size.height, ours);
                        // A touched pixel missing from the boxes is an error at any distance, with
                        // no slack of a pixel in this direction.
                        for (size_t i = 0; valid && i < cairo.size(); ++i)
                            valid = !cairo[i] || ours[i];
                        // And no more than that, rounded out by a pixel: a footprint without its
                        // hole would have every draw clear and damage the whole interior.
                        auto nearTouched = [&](int x, int y) {
                            // Looks at the pixel and its eight neighbours, clamped to the buffer
                            // so that edge pixels do not index outside it.
                            for (int ny = std::max(y - 1, 0);
                                 ny <= std::min(y + 1, size.height - 1); ++ny)
                                for (int nx = std::max(x - 1, 0);
                                     nx <= std::min(x + 1, size.width - 1); ++nx)
                                    if (cairo[size_t(ny * size.width + nx)])
                                        return true;
                            return false;
                        };
                        // (A flat path's footprint may reach past the ends that cairo leaves
                        // bare.)
                        const bool flat = s.left == s.right || s.top == s.bottom;
                        // Flat paths skip only this upper bound; the boxes must still hold what
                        // cairo touches.
                        for (int y = 0; valid && !flat && y < size.height; ++y)
                            for (int x = 0; valid && x < size.width; ++x)
                                valid = !ours[size_t(y * size.width + x)] || nearTouched(x, y);
                        if (!valid) {
                            ADD_FAILURE()
                                << "scale " << scale.device << "/" << scale.logical << ", line "
                                << lineWidth << ", region " << origin << " " << w << "x" << h;
                            // Ten reports are enough to show a pattern, and one mistake could
                            // otherwise fail hundreds of combinations.
                            if (++mismatches == 10)
                                return;
                        }
                    }
}

} // namespace
