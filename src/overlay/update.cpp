// Moving the outline while it shows. Callers may be on any thread; the display thread repaints.
#include "rect_overlay.h"

#include "layer_outline.h"

void RectOverlay::setRect(const Rect& newRect) {
    // One pending request draws whatever region is current when the repaint runs, so a burst of
    // moves costs one request, not one each, and memory stays flat however fast they come.
    bool post = false;
    {
        std::lock_guard<std::mutex> lock(rectMutex);
        rect = newRect;
        post = !redrawPending;
        redrawPending = true;
    }
    if (post)
        g_idle_add(onRedrawIdle, this);
}

void RectOverlay::resetRect() {
    setRect(Rect{});
}

void RectOverlay::redraw() {
    if (layerOutline) {
        Rect current;
        {
            std::lock_guard<std::mutex> lock(rectMutex);
            current = rect;
        }
        layerOutline->redraw(current);
    }
    if (!window)
        return;
    // The shape first: the repaint it asks for then draws the region the shape was cut for.
    shapeWindow();
    const GdkRectangle whole = wholeWindow();
    gdk_window_invalidate_rect(window, &whole, FALSE);
}

gboolean RectOverlay::onRedrawIdle(gpointer data) {
    auto* overlay = static_cast<RectOverlay*>(data);
    {
        // Cleared before the repaint is asked for: the paint reads the region later still, and a
        // move after this point posts a request of its own.
        std::lock_guard<std::mutex> lock(overlay->rectMutex);
        overlay->redrawPending = false;
    }
    overlay->redraw();
    return FALSE;
}
