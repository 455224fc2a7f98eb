// Where the outline goes on a Wayland output: the output's scale, the choice of output and the
// stroke on the output's device pixels, kept free of Wayland so that they can be checked without a
// compositor.
#pragma once

#include "geometry.h"
#include <rect-overlay/rect.h>

#include <cstdint>
#include <vector>

namespace rectoverlay {

// An output as the compositor reports it: its place and size in the layout in logical pixels,
// and its exact scale.
struct OutputArea {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    Scale scale;
    PixelBox box() const { return {x, y, width, height}; }
};

// The scale of an output of the given logical width whose mode (after its transform) is the given
// device width; 1 when either is unknown.
Scale scaleFromMode(int32_t deviceWidth, int32_t logicalWidth);

// The scale that fractional-scale-v1 announces, in 120ths.
Scale scaleFromPreferred(uint32_t preferred);

// The first output that holds the region's centre by the monitor rule (holdsCentre) on its exact
// scale, or -1.
int chooseOutput(const Rect& rect, const std::vector<OutputArea>& outputs);

// The output's size in device pixels: its logical size times its scale, to the nearest pixel, as
// fractional-scale-v1 asks buffers to be sized.
PixelBox deviceSize(const OutputArea& output);

// The stroke on the output's buffer, in device pixels of that buffer: the centre lines of its four
// sides and its width.
struct DeviceStroke {
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
    double width = 1;
};

// The stroke of the region on the output. At a whole scale s it is today's logical stroke times
// s: the region is taken to whole logical pixels, the line is s·lineWidth device pixels wide. At
// a fractional scale the region stays in device pixels: the output's origin is s·x and s·y to
// the nearest device pixel, the line is s·lineWidth device pixels wide and each side's centre
// line lies s·inset inside the region's edge (inset = (lineWidth - 1) / 2), both to the nearest
// whole device pixel with halves rounded down. So at 1.5 a line of 3 is 4 device pixels wide and
// covers one device pixel outside the region's edge and three inside. Centre lines far off the
// buffer are pulled to just beyond its edge, so that every coordinate cairo sees is small.
DeviceStroke deviceStroke(const Rect& rect, const OutputArea& output, uint32_t lineWidth);

// The device pixels of the buffer that the stroke touches, its antialiased edge pixels included,
// clipped to the buffer: at most four boxes, none empty. What a redraw must clear and damage.
std::vector<PixelBox> strokeFootprint(const DeviceStroke& stroke, const PixelBox& buffer);

} // namespace rectoverlay
