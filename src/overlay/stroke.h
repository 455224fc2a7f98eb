// The stroke both surfaces draw, in cairo alone.
#pragma once

#include "surface.h"

#include <cairo.h>

namespace rectoverlay {

// Strokes the outline of the region with cairo's OVER operator, on a context whose origin is the
// top left corner of the window that covers the monitor.
void strokeOutline(cairo_t* cr, const Rect& region, const Monitor& monitor, const Outline& outline);

} // namespace rectoverlay
