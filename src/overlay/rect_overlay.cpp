#include "rect_overlay.h"

#include "geometry.h"
#include "overlay_core.h"

#include <cerrno>
#include <utility>

const char* programName = program_invocation_short_name;

RectOverlay::RectOverlay(const Rect& rect, const Color& color, double width,
                         std::function<void()> lost)
    : core(std::make_unique<OverlayCore>(rect, Outline{color, lineWidthFor(width)},
                                         std::move(lost))) {}

RectOverlay::~RectOverlay() = default;

void RectOverlay::setRect(const Rect& rect) {
    core->setRect(rect);
}

void RectOverlay::resetRect() {
    setRect(Rect{});
}
