// Moving the outline while it shows. Callers may be on any thread; the display thread repaints.
#include "rect_overlay.h"

void RectOverlay::setRect(const Rect& newRect) {
    {
        std::lock_guard<std::mutex> lock(rectMutex);
        rect = newRect;
    }
    g_idle_add(onRedrawIdle, this);
}

void RectOverlay::resetRect() {
    setRect(Rect{});
}

void RectOverlay::redraw() {
    if (!window)
        return;
    const GdkRectangle whole = wholeWindow();
    gdk_window_invalidate_rect(window, &whole, FALSE);
}

gboolean RectOverlay::onRedrawIdle(gpointer data) {
    static_cast<RectOverlay*>(data)->redraw();
    return FALSE;
}
