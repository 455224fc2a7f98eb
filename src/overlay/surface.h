// What the overlay core and a surface say to each other. A surface shows the outline on one
// display system and applies the monitor rule itself; the core knows no display system, and a
// surface knows nothing of the core's threads or requests.
#pragma once

#include <rect-overlay/rect.h>

#include <cstdint>

namespace rectoverlay {

// How the outline is stroked, fixed for the overlay's life.
struct Outline {
    Color color;
    uint32_t lineWidth = 1;
};

// What the core offers a surface, on the display thread.
class SurfaceHost {
  public:
    // The latest region asked for.
    virtual Rect latestRegion() = 0;
    // The display is lost: the surface makes no further call on it, and the core ends the
    // display thread's loop.
    virtual void markLost() = 0;
    // The display went while its library was still opening it, and returning into that library
    // would end the process: the core reports the loss, lets the constructor return and keeps
    // the calling thread asleep for good.
    [[noreturn]] virtual void strand() = 0;

  protected:
    ~SurfaceHost() = default;
};

class Surface {
  public:
    // Takes the window down, without a call on the display once it is lost.
    virtual ~Surface() = default;
    // Shows the region in place of the one shown.
    virtual void redraw(const Rect& region) = 0;
};

} // namespace rectoverlay
