// The one place that knows which display systems the overlay can show on, and starts the surface:
// the layer surface where the Wayland compositor offers a layer shell, the X11 window elsewhere.
#pragma once

#include "surface.h"

#include <memory>
#include <optional>
#include <string>

namespace rectoverlay {

// What the display libraries read from the environment as they start, set here on the caller's
// thread before the display thread runs and taken back once the start is over: glibc's setenv
// may move the environment under a getenv on another thread, and programs the host starts later
// must not inherit it. GDK_GL is disable for the start whatever it says; a GDK_SCALE that GDK
// cannot use is unset meanwhile; every other setting wins.
class StartEnvironment {
  public:
    StartEnvironment();
    ~StartEnvironment();
    StartEnvironment(const StartEnvironment&) = delete;
    StartEnvironment& operator=(const StartEnvironment&) = delete;

  private:
    std::optional<std::string> glBefore;
    std::optional<std::string> scaleSetAside;
};

// The surface for the display the environment names, showing the latest region, on the display
// thread; null once a failure to start has been reported. A surface that is up but cannot show
// the outline yet (no compositing manager) waits for it itself.
std::unique_ptr<Surface> startSurface(SurfaceHost& host, const Outline& outline);

} // namespace rectoverlay
