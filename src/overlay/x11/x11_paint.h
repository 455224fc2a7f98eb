// The X11 window's paint: the stroke, drawn with cairo into GDK's paint of the window.
#pragma once

#include "x11/shaped_window.h"

namespace rectoverlay {

// Strokes the region the window's shape was cut for on the exposed pixels of the shape, then
// raises the window over every window, so that windows mapped since do not cover the outline; a
// window hidden for want of a monitor or of anything to show stays hidden.
void paintWindow(ShapedWindow& window, const cairo_region_t* exposed);

} // namespace rectoverlay
