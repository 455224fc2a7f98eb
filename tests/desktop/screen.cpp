#include "desktop.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

Rgb rgbOf(uint32_t pixel) {
    return {int(pixel >> 16 & 0xff), int(pixel >> 8 & 0xff), int(pixel & 0xff)};
}

bool near(uint32_t pixel, uint32_t expected, int tolerance) {
    const Rgb a = rgbOf(pixel), b = rgbOf(expected);
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance;
}

uint32_t outlineOver(uint32_t below, double coverage) {
    const Rgb b = rgbOf(below);
    auto mix = [coverage](double top, int under) {
        return uint32_t(top * 255 * coverage + under * (1 - coverage) + 0.5);
    };
    return mix(0.8, b.r) << 16 | mix(0, b.g) << 8 | mix(0, b.b);
}

int footprint(int width, int height) {
    return (width + 2) * (height + 2) - (width - 6) * (height - 6);
}

namespace {

// Whole pixels from `from` to `to` along one axis, rounded outwards or inwards, within the
// window's extent.
std::pair<int, int> wholePixels(double from, double to, bool outwards, int extent) {
    const double a = outwards ? std::floor(from) : std::ceil(from);
    const double b = outwards ? std::ceil(to) : std::floor(to);
    return {int(std::clamp(a, 0.0, double(extent))), int(std::clamp(b, 0.0, double(extent)))};
}

} // namespace

OutlinePixels outlinePixels(int left, int top, int width, int height, int scale, int monitorWidth,
                            int monitorHeight) {
    // The region in logical pixels, cut to whole ones; the 3-pixel stroke is centred on the path
    // one pixel inside it, and so reaches from half a pixel outside the region to two and a half
    // inside. A side of zero length is not stroked: a path flat along one axis reaches no further
    // than its ends along the other, and a path that is a point strokes nothing.
    struct Axis {
        double low, high;
        bool flat;
    };
    auto axis = [](int start, int length, int s) {
        const double a = start / s + 1, b = start / s + length / s - 1;
        return Axis{std::min(a, b), std::max(a, b), a == b};
    };
    const Axis x = axis(left, width, scale), y = axis(top, height, scale);
    if (x.flat && y.flat)
        return {};
    const double reachX = y.flat ? 0 : 1.5, reachY = x.flat ? 0 : 1.5;
    auto box = [](std::pair<int, int> across, std::pair<int, int> down) {
        return Box{across.first, down.first, std::max(0, across.second - across.first),
                   std::max(0, down.second - down.first)};
    };
    OutlinePixels pixels{};
    pixels.outer =
        box(wholePixels(scale * (x.low - reachX), scale * (x.high + reachX), true, monitorWidth),
            wholePixels(scale * (y.low - reachY), scale * (y.high + reachY), true, monitorHeight));
    if (!x.flat && !y.flat)
        pixels.hole =
            box(wholePixels(scale * (x.low + 1.5), scale * (x.high - 1.5), false, monitorWidth),
                wholePixels(scale * (y.low + 1.5), scale * (y.high - 1.5), false, monitorHeight));
    if (pixels.outer.area() == 0 || pixels.hole.area() == 0)
        pixels.hole = {};
    return pixels;
}

// picom's xrender backend paints straight onto the screen, clearing each area to black before
// it paints the windows there, so a read in the middle of a frame may see black. Reads are
// repeated until two in a row agree.
template <typename Read> auto settled(Read read) {
    auto last = read();
    for (int i = 0; i < 20; ++i) {
        auto next = read();
        if (next == last)
            break;
        last = next;
    }
    return last;
}

uint32_t Desktop::pixel(int x, int y) const {
    return settled([&] {
        XImage* image =
            XGetImage(connection, DefaultRootWindow(connection), x, y, 1, 1, AllPlanes, ZPixmap);
        if (!image)
            return uint32_t{0xffffffff};
        const uint32_t value = XGetPixel(image, 0, 0) & 0xffffff;
        XDestroyImage(image);
        return value;
    });
}

int Desktop::changedPixels(int x, int y, int width, int height) const {
    return settled([&] {
        XImage* image = XGetImage(connection, DefaultRootWindow(connection), x, y, unsigned(width),
                                  unsigned(height), AllPlanes, ZPixmap);
        if (!image)
            return -1;
        int changed = 0;
        for (int row = 0; row < height; ++row)
            for (int column = 0; column < width; ++column)
                changed += !near(uint32_t(XGetPixel(image, column, row)) & 0xffffff, backdrop);
        XDestroyImage(image);
        return changed;
    });
}

std::vector<Window> Desktop::overlays() const {
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    std::vector<Window> result;
    if (!XQueryTree(connection, DefaultRootWindow(connection), &root, &parent, &children, &count))
        return result;
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes a;
        if (XGetWindowAttributes(connection, children[i], &a) && a.override_redirect &&
            a.depth == 32 && a.map_state == IsViewable)
            result.push_back(children[i]);
    }
    XFree(children);
    return result;
}

bool Desktop::viewable(const std::vector<Window>& windows) const {
    for (const Window w : windows) {
        XWindowAttributes a;
        if (!XGetWindowAttributes(connection, w, &a) || a.map_state != IsViewable)
            return false;
    }
    return true;
}
