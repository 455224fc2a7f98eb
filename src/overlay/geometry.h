// Where the outline goes: the arithmetic behind the monitor choice and the stroke, kept free of
// GDK so that it can be checked without a display.
#pragma once

#include <rect-overlay/rect.h>

#include <cstdint>
#include <vector>

namespace rectoverlay {

// A rectangle of whole pixels: a monitor's area in logical pixels of the screen, as GDK reports
// it, or a box of device pixels relative to the overlay window.
struct PixelBox {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};

// The rectangle that cairo strokes, relative to the overlay window, in logical pixels.
struct StrokePath {
    int64_t x = 0;
    int64_t y = 0;
    int64_t width = 0;
    int64_t height = 0;
};

// Device pixels per logical pixel, as an exact fraction: a monitor's whole scale over 1, a Wayland
// output's device width over its logical width, or a fractional-scale-v1 preferred scale over
// 120. Kept as a fraction so that the monitor rule compares whole numbers: 1920 device pixels
// over 1280 logical ones is exactly 1.5.
struct Scale {
    int64_t device = 1;
    int64_t logical = 1;
    bool whole() const { return logical > 0 && device % logical == 0; }
};

// The monitor rule: whether the monitor, its area in logical pixels at the given scale s, holds
// the centre of the region in device pixels: s·x < cx ≤ s·(x + width), and the same for y. The
// intervals are open at the left and top edge and closed at the right and bottom edge, so a
// centre on the seam of two monitors side by side belongs to the left or upper one.
bool holdsCentre(const Rect& rect, const PixelBox& monitor, const Scale& scale);

// The same at a whole scale, as GDK reports monitors.
inline bool holdsCentre(const Rect& rect, const PixelBox& monitor, int32_t scale) {
    return holdsCentre(rect, monitor, Scale{scale, 1});
}

// Whether a surface that shows the region must choose its monitor again by the monitor rule: once
// the centre has left the monitor it shows on. The region that resetRect sets, 0,0 0x0, is the
// exception: it stays where the outline is, as the mark at the screen's origin.
inline bool leavesMonitor(const Rect& rect, const PixelBox& monitor, const Scale& scale) {
    const bool reset = rect.left == 0 && rect.top == 0 && rect.width == 0 && rect.height == 0;
    return !reset && !holdsCentre(rect, monitor, scale);
}

// The path whose stroke, lineWidth pixels wide and centred on it, lies along the inside of the
// region's border on the window that covers the monitor.
StrokePath strokePath(const Rect& rect, const PixelBox& monitor, int32_t scale, uint32_t lineWidth);

// strokePath cut to the window that covers the monitor, as cairo is to stroke it: each side that
// lies off the window by more than the line width is moved to a line width off it, where its
// stroke still misses the window. The stroke's pixels on the window stay the same, and every
// coordinate stays far inside cairo's 24.8 fixed-point range, past which it drops or bends sides
// (from 2^23 pixels on).
StrokePath windowStrokePath(const Rect& rect, const PixelBox& monitor, int32_t scale,
                            uint32_t lineWidth);

// The device pixels that the stroke of strokePath touches, its antialiased edge pixels included,
// clipped to the window that covers the monitor: at most four boxes that do not overlap, none
// empty. A path of zero width and height strokes nothing and gives none.
std::vector<PixelBox> outlineFootprint(const Rect& rect, const PixelBox& monitor, int32_t scale,
                                       uint32_t lineWidth);

// A run of whole pixels along one axis, from included to to excluded.
struct Span {
    int64_t from = 0;
    int64_t to = 0;
    bool empty() const { return from >= to; }
};

// The box x by y less the hole holeX by holeY inside it, as at most four boxes that do not
// overlap, none empty: the footprint of a stroked rectangle. An empty hole leaves the whole box.
std::vector<PixelBox> frameBoxes(const Span& x, const Span& y, const Span& holeX,
                                 const Span& holeY);

// What a repaint of two sets of boxes paints (for a move, the old footprint and the new one):
// every pixel of either set and no other, in boxes that may overlap. A box that another holds
// goes, and two that span the same rows (or the same columns) and overlap or touch become one,
// as long as any do. Never the box that holds both: a paint costs the server its boxes' area.
std::vector<PixelBox> repaintBoxes(const std::vector<PixelBox>& before,
                                   const std::vector<PixelBox>& after);

// The same pixels in whole logical pixels, each box rounded outwards: the least shape that a
// logical-pixel interface can give and that still holds every device pixel of the boxes.
std::vector<PixelBox> logicalCover(const std::vector<PixelBox>& boxes, int32_t scale);

// The whole-pixel stroke width for a requested width: the integer part of its absolute value,
// at least one pixel.
uint32_t lineWidthFor(double width);

} // namespace rectoverlay
