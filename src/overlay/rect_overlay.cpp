/*
 * Forwards each public call to an OverlayCore, which runs the display thread and holds the region.
 */
#include <rect-overlay/rect_overlay.h>

#include "geometry.h"
#include "overlay_core.h"

#include <utility>

RectOverlay::RectOverlay(const Rect& rect, const Color& color, double width,
                         std::function<void()> lost)
    : core(std::make_unique<rectoverlay::OverlayCore>(
          rect, rectoverlay::Outline{color, rectoverlay::lineWidthFor(width)}, std::move(lost))) {}

RectOverlay::~RectOverlay() {
    // Ownership moves into end, because a display thread that outlasts the wait destroys the core
    // itself.
    rectoverlay::OverlayCore::end(std::move(core));
}

void RectOverlay::setRect(const Rect& rect) {
    core->setRect(rect);
}

void RectOverlay::resetRect() {
    setRect(Rect{});
}
