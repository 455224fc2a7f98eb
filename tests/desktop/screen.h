// What the screen shows: its colours, and the pixels an outline touches, worked out here
// independently of the program's own arithmetic so that they can be the tests' oracle.
#pragma once

#include <cstdint>

// The colour of the root window (and so of the bare desktop): a mid blue.
constexpr uint32_t backdrop = 0x3366cc;

struct Rgb {
    int r, g, b;
};
Rgb rgbOf(uint32_t pixel);
// Whether two colours differ by at most tolerance in every channel.
bool near(uint32_t pixel, uint32_t expected, int tolerance = 4);
// The colour of the outline, 0.8 red at the given coverage, over the backdrop.
uint32_t outlineOver(uint32_t below, double coverage);

// The pixels that a 3-pixel outline of a width x height region touches at scale 1: from half a
// pixel outside the border to two and a half inside it.
int footprint(int width, int height);

// A rectangle of device pixels.
struct Box {
    int x, y, width, height;
    int area() const { return width > 0 && height > 0 ? width * height : 0; }
};
// The device pixels that a 3-pixel outline of a region touches on a window that covers a monitor
// at its top left corner: those of the outer box that the hole inside it leaves. The region is
// given in device pixels, as the program takes it, and the monitor's size in device pixels too.
struct OutlinePixels {
    Box outer, hole;
    int area() const { return outer.area() - hole.area(); }
};
OutlinePixels outlinePixels(int left, int top, int width, int height, int scale, int monitorWidth,
                            int monitorHeight);
