/*
 * Turns a region and an output's logical area into the stroke to draw and the buffer pixels it
 * touches. Scales stay fractions of two integers, and products are taken in 64 bits before
 * rounding, so no error builds up from a scale held as a float. deviceStroke yields centre lines
 * in buffer coordinates; strokeFootprint widens them by half the line width and cuts them to the
 * buffer.
 */
#include "wayland/output_geometry.h"

#include <algorithm>
#include <cmath>

namespace rectoverlay {

namespace {

// C++ division truncates towards zero, so a negative inexact quotient needs one less: -7 / 2 is
// -3, but the floor is -4.
int64_t floorDiv(int64_t a, int64_t b) {
    const int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// a / b to the nearest whole number, halves rounded down; b > 0.
int64_t nearestDown(int64_t a, int64_t b) {
    // Negating a floor gives a ceiling, which sends halves down: 3 / 2 becomes -floorDiv(-4, 4) =
    // 1, and -3 / 2 becomes -floorDiv(8, 4) = -2.
    return -floorDiv(b - 2 * a, 2 * b);
}

} // namespace

Scale scaleFromMode(int32_t deviceWidth, int32_t logicalWidth) {
    if (deviceWidth <= 0 || logicalWidth <= 0)
        return {};
    return {deviceWidth, logicalWidth};
}

Scale scaleFromPreferred(uint32_t preferred) {
    if (preferred == 0)
        return {};
    return {preferred, 120};
}

int chooseOutput(const Rect& rect, const std::vector<OutputArea>& outputs) {
    for (size_t i = 0; i < outputs.size(); ++i)
        if (holdsCentre(rect, outputs[i].box(), outputs[i].scale))
            return int(i);
    return -1;
}

PixelBox deviceSize(const OutputArea& output) {
    const int64_t d = output.scale.device, l = output.scale.logical;
    return {0, 0, int32_t(nearestDown(int64_t{output.width} * d, l)),
            int32_t(nearestDown(int64_t{output.height} * d, l))};
}

DeviceStroke deviceStroke(const Rect& rect, const OutputArea& output, uint32_t lineWidth) {
    const int64_t d = output.scale.device, l = output.scale.logical;
    DeviceStroke stroke;
    double left, top, right, bottom;
    if (output.scale.whole()) {
        const int64_t s = d / l;
        const StrokePath path = strokePath(rect, output.box(), int32_t(s), lineWidth);
        left = double(s * path.x);
        top = double(s * path.y);
        right = double(s * (path.x + path.width));
        bottom = double(s * (path.y + path.height));
        stroke.width = double(s * lineWidth);
    } else {
        const int64_t inset = nearestDown(int64_t{(lineWidth - 1) >> 1} * d, l);
        // The origin is rounded by itself, then taken off the region: at 3/2 an output at x 1281
        // starts at 1921, so a region's left edge at 2000 lies at 79 on the buffer.
        const int64_t originX = nearestDown(int64_t{output.x} * d, l);
        const int64_t originY = nearestDown(int64_t{output.y} * d, l);
        left = double(rect.left - originX + inset);
        top = double(rect.top - originY + inset);
        right = double(rect.left - originX + int64_t{rect.width} - inset);
        bottom = double(rect.top - originY + int64_t{rect.height} - inset);
        stroke.width = double(std::max<int64_t>(1, nearestDown(int64_t{lineWidth} * d, l)));
    }
    // A side further off the buffer than the line is wide shows nowhere, wherever it lies; pulled
    // in to just beyond the edge it still shows nowhere, and the sides across it still reach
    // past the buffer.
    const PixelBox size = deviceSize(output);
    const double marginX = stroke.width + 2, marginY = stroke.width + 2;
    auto pull = [](double v, double low, double high) { return std::clamp(v, low, high); };
    // With a line of 4 on a buffer 1920 wide, a left side at -5000 moves to -6 and covers -8 to
    // -4, still out of sight.
    stroke.left = pull(left, -marginX, size.width + marginX);
    stroke.right = pull(right, -marginX, size.width + marginX);
    stroke.top = pull(top, -marginY, size.height + marginY);
    stroke.bottom = pull(bottom, -marginY, size.height + marginY);
    return stroke;
}

std::vector<PixelBox> strokeFootprint(const DeviceStroke& stroke, const PixelBox& buffer) {
    const double half = stroke.width / 2;
    // The insets can cross on a tiny region: with an inset of 1 and a width of 1, left ends up one
    // past right.
    const double x0 = std::min(stroke.left, stroke.right), x1 = std::max(stroke.left, stroke.right);
    const double y0 = std::min(stroke.top, stroke.bottom), y1 = std::max(stroke.top, stroke.bottom);
    auto clip = [](Span s, int64_t extent) {
        return Span{std::max<int64_t>(s.from, 0), std::min<int64_t>(s.to, extent)};
    };
    // Rounded outwards to take in half-covered pixels: a centre line at 101 with width 3 starts at
    // 99.5, so pixel 99 counts. The hole below rounds inwards for the same reason and starts at
    // 103.
    const Span x =
        clip({int64_t(std::floor(x0 - half)), int64_t(std::ceil(x1 + half))}, buffer.width);
    const Span y =
        clip({int64_t(std::floor(y0 - half)), int64_t(std::ceil(y1 + half))}, buffer.height);
    // The pixels the stroke encloses without touching them.
    const Span holeX =
        clip({int64_t(std::ceil(x0 + half)), int64_t(std::floor(x1 - half))}, buffer.width);
    const Span holeY =
        clip({int64_t(std::ceil(y0 + half)), int64_t(std::floor(y1 - half))}, buffer.height);
    return frameBoxes(x, y, holeX, holeY);
}

} // namespace rectoverlay
