// What the overlay core and a surface say to each other. A surface is the window that shows the
// outline on one display system; the core knows none of them, and a surface knows nothing of
// the threads, the requests or the monitor rule.
#pragma once

#include "geometry.h"
#include <rect-overlay/rect.h>

#include <cstdint>

namespace rectoverlay {

// The monitor that holds the region's centre: its number among GDK's monitors, its area in
// logical pixels, and its scale.
struct Monitor {
    int number = -1;
    PixelBox area;
    int32_t scale = 1;
};

// How the outline is stroked, fixed for the overlay's life.
struct Outline {
    Color color;
    uint32_t lineWidth = 1;
};

// What the core offers a surface, on the display thread.
class SurfaceHost {
  public:
    // Chooses the monitor for the latest region by the core's rule; false when none holds its
    // centre.
    virtual bool findMonitor(Monitor& monitor) = 0;
    // The display is lost: the surface makes no further call on it, and the core ends the
    // display thread's loop.
    virtual void markLost() = 0;

  protected:
    ~SurfaceHost() = default;
};

class Surface {
  public:
    // Takes the window down, without a call on the display once it is lost.
    virtual ~Surface() = default;
    // Shows the region on the monitor.
    virtual void createWindow(const Monitor& monitor, const Rect& region) = 0;
    // Shows the region in place of the one shown.
    virtual void redraw(const Rect& region) = 0;
};

} // namespace rectoverlay
