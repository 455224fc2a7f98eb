#include "geometry.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

namespace rectoverlay {

// Everything is computed in 64 bits: the region comes from the command line or a caller and may
// reach the limits of its 32-bit fields, and a centre or a scaled monitor edge must not wrap.

bool holdsCentre(const Rect& rect, const PixelBox& monitor, const Scale& scale) {
    // s·x < cx becomes x·device < cx·logical: no fraction, and with 32-bit areas and scale terms
    // no product past 64 bits.
    const int64_t cx = int64_t{rect.left} + rect.width / 2;
    const int64_t cy = int64_t{rect.top} + rect.height / 2;
    const int64_t d = scale.device, l = scale.logical;
    return monitor.x * d < cx * l && cx * l <= (int64_t{monitor.x} + monitor.width) * d &&
           monitor.y * d < cy * l && cy * l <= (int64_t{monitor.y} + monitor.height) * d;
}

StrokePath strokePath(const Rect& rect, const PixelBox& monitor, int32_t scale,
                      uint32_t lineWidth) {
    // A centred stroke of width 2k+1 reaches k + 1/2 to either side of its path, so moving the
    // path k inwards puts the whole stroke inside the region but for half a pixel.
    const uint32_t n = lineWidth - 1;
    const int64_t inset = n >> 1;
    const int64_t shrink = n & ~uint32_t{1};
    StrokePath path;
    path.x = rect.left / scale - int64_t{monitor.x} + inset;
    path.y = rect.top / scale - int64_t{monitor.y} + inset;
    path.width = int64_t{rect.width / static_cast<uint32_t>(scale)} - shrink;
    path.height = int64_t{rect.height / static_cast<uint32_t>(scale)} - shrink;
    return path;
}

StrokePath windowStrokePath(const Rect& rect, const PixelBox& monitor, int32_t scale,
                            uint32_t lineWidth) {
    const StrokePath path = strokePath(rect, monitor, scale, lineWidth);
    // A side a line width off the window reaches half a line width towards it, so misses it; the
    // joins at its ends reach no further. Cut ends keep their order, so a path that runs leftwards
    // or upwards still does.
    const int64_t margin = lineWidth;
    auto cut = [margin](int64_t v, int32_t extent) {
        return std::clamp<int64_t>(v, -margin, extent + margin);
    };
    const int64_t left = cut(path.x, monitor.width);
    const int64_t right = cut(path.x + path.width, monitor.width);
    const int64_t top = cut(path.y, monitor.height);
    const int64_t bottom = cut(path.y + path.height, monitor.height);
    return {left, top, right - left, bottom - top};
}

namespace {

int64_t floorHalf(int64_t v) {
    return v >= 0 ? v / 2 : -((1 - v) / 2);
}
int64_t ceilHalf(int64_t v) {
    return -floorHalf(-v);
}

// Whole device pixels [from, to) along one axis of the window.
// The device pixels between two edges given in half logical pixels: those the edges' span
// touches (rounded outwards) or those it covers whole (rounded inwards), clipped to the window's
// extent in logical pixels.
Span devicePixels(int64_t from, int64_t to, bool outwards, int32_t scale, int32_t extent) {
    // Edges far off the window are pulled in first, so that the product below cannot overflow;
    // they land off the window all the same.
    const int64_t limit = 2 * int64_t{extent} + 2;
    from = scale * std::clamp<int64_t>(from, -2, limit);
    to = scale * std::clamp<int64_t>(to, -2, limit);
    Span span =
        outwards ? Span{floorHalf(from), ceilHalf(to)} : Span{ceilHalf(from), floorHalf(to)};
    span.from = std::max<int64_t>(span.from, 0);
    span.to = std::min<int64_t>(span.to, int64_t{scale} * extent);
    return span;
}

} // namespace

std::vector<PixelBox> outlineFootprint(const Rect& rect, const PixelBox& monitor, int32_t scale,
                                       uint32_t lineWidth) {
    const StrokePath path = strokePath(rect, monitor, scale, lineWidth);
    // cairo leaves out the zero-length sides of a flat path, and where a side turns back on
    // itself the join adds nothing: a path of zero width strokes its two vertical sides only,
    // without reaching past their ends, and one of zero width and height strokes nothing.
    if (path.width == 0 && path.height == 0)
        return {};
    // In half logical pixels, so that the half-pixel edges of an odd stroke width stay whole.
    const int64_t left = 2 * std::min(path.x, path.x + path.width);
    const int64_t right = 2 * std::max(path.x, path.x + path.width);
    const int64_t top = 2 * std::min(path.y, path.y + path.height);
    const int64_t bottom = 2 * std::max(path.y, path.y + path.height);
    const int64_t reach = lineWidth; // half the stroke's width
    const int64_t reachX = path.height == 0 ? 0 : reach;
    const int64_t reachY = path.width == 0 ? 0 : reach;

    const Span x = devicePixels(left - reachX, right + reachX, true, scale, monitor.width);
    const Span y = devicePixels(top - reachY, bottom + reachY, true, scale, monitor.height);
    // The pixels inside the stroke that it does not touch; a flat path encloses none.
    Span holeX, holeY;
    if (path.width != 0 && path.height != 0) {
        holeX = devicePixels(left + reach, right - reach, false, scale, monitor.width);
        holeY = devicePixels(top + reach, bottom - reach, false, scale, monitor.height);
    }
    return frameBoxes(x, y, holeX, holeY);
}

std::vector<PixelBox> frameBoxes(const Span& x, const Span& y, const Span& holeX,
                                 const Span& holeY) {
    if (x.empty() || y.empty())
        return {};
    auto box = [](const Span& across, const Span& down) {
        return PixelBox{int32_t(across.from), int32_t(down.from), int32_t(across.to - across.from),
                        int32_t(down.to - down.from)};
    };
    if (holeX.empty() || holeY.empty())
        return {box(x, y)};
    std::vector<PixelBox> boxes;
    for (const auto& [across, down] :
         {std::pair{x, Span{y.from, holeY.from}}, std::pair{x, Span{holeY.to, y.to}},
          std::pair{Span{x.from, holeX.from}, holeY}, std::pair{Span{holeX.to, x.to}, holeY}})
        if (!across.empty() && !down.empty())
            boxes.push_back(box(across, down));
    return boxes;
}

namespace {

bool holds(const PixelBox& outer, const PixelBox& inner) {
    return outer.x <= inner.x && outer.y <= inner.y &&
           int64_t{inner.x} + inner.width <= int64_t{outer.x} + outer.width &&
           int64_t{inner.y} + inner.height <= int64_t{outer.y} + outer.height;
}

// The one box that covers exactly the pixels of both, if there is one: the same rows and
// overlapping or touching columns, or the other way round.
bool mergeInto(PixelBox& a, const PixelBox& b) {
    auto join = [](int32_t& from, int32_t& length, int32_t otherFrom, int32_t otherLength) {
        const int64_t end = std::max(int64_t{from} + length, int64_t{otherFrom} + otherLength);
        from = std::min(from, otherFrom);
        length = int32_t(end - from);
    };
    auto meet = [](int32_t from, int32_t length, int32_t otherFrom, int32_t otherLength) {
        return int64_t{from} <= int64_t{otherFrom} + otherLength &&
               int64_t{otherFrom} <= int64_t{from} + length;
    };
    if (a.y == b.y && a.height == b.height && meet(a.x, a.width, b.x, b.width)) {
        join(a.x, a.width, b.x, b.width);
        return true;
    }
    if (a.x == b.x && a.width == b.width && meet(a.y, a.height, b.y, b.height)) {
        join(a.y, a.height, b.y, b.height);
        return true;
    }
    return false;
}

} // namespace

std::vector<PixelBox> repaintBoxes(const std::vector<PixelBox>& before,
                                   const std::vector<PixelBox>& after) {
    std::vector<PixelBox> boxes;
    for (const auto* set : {&before, &after})
        for (const PixelBox& b : *set)
            if (b.width > 0 && b.height > 0)
                boxes.push_back(b);
    // A footprint has at most four boxes: a few passes over eight at most.
    for (bool merged = true; merged;) {
        merged = false;
        for (size_t i = 0; i < boxes.size() && !merged; ++i)
            for (size_t j = 0; j < boxes.size() && !merged; ++j) {
                if (i == j)
                    continue;
                if (holds(boxes[i], boxes[j]) || mergeInto(boxes[i], boxes[j])) {
                    boxes.erase(boxes.begin() + std::ptrdiff_t(j));
                    merged = true;
                }
            }
    }
    return boxes;
}

std::vector<PixelBox> logicalCover(const std::vector<PixelBox>& boxes, int32_t scale) {
    std::vector<PixelBox> cover;
    for (const PixelBox& b : boxes) {
        const int32_t x = b.x / scale, y = b.y / scale;
        cover.push_back({x, y, (b.x + b.width + scale - 1) / scale - x,
                         (b.y + b.height + scale - 1) / scale - y});
    }
    return cover;
}

uint32_t lineWidthFor(double width) {
    const double whole = std::trunc(std::fabs(width));
    if (!(whole >= 1)) // also catches NaN
        return 1;
    if (whole >= std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    return static_cast<uint32_t>(whole);
}

} // namespace rectoverlay
