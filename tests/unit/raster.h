// What the geometry tests compare the overlay's arithmetic with: cairo's own rasteriser on an
// image surface, stroking a rectangle as the overlay's paint does, and the pixels a set of boxes
// covers.
#pragma once

#include "geometry.h"

#include <vector>

namespace rectoverlay {

// Whether each device pixel of an image width by height, at the device scale, changes when cairo
// strokes the rectangle x, y, w, h (user units) lineWidth units wide, row after row.
std::vector<bool> cairoStroke(double x, double y, double w, double h, double lineWidth, int width,
                              int height, int scale = 1);

// Marks on painted, row after row in an image width pixels wide and height high, the pixels of
// the boxes; false if a box is empty, leaves the image or overlaps one marked before.
bool markBoxes(const std::vector<PixelBox>& boxes, int width, int height,
               std::vector<bool>& painted);

} // namespace rectoverlay
