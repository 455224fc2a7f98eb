// Moving the outline while it shows. Callers may be on any thread; the display thread repaints.
#include "rect_overlay.h"

#include <gdk/gdkx.h>

#include <X11/Xatom.h>

namespace {

// Changed on the window after every change of shape and paint: its notice comes back once the
// server has handled everything sent before it.
constexpr const char* caughtUpProperty = "_RECT_OVERLAY_CAUGHT_UP";

} // namespace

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
    redrawLayerSurface();
    if (!window || lost)
        return;
    // A move costs the server more than it costs the overlay, at 4K many milliseconds: moves
    // sent faster than the server shows them would pile up in it, and the screen would show
    // fewer of them the faster they came. So one change of shape and paint is in flight at a
    // time, and the moves that come meanwhile make one more, with the latest region.
    if (catchingUp) {
        redrawWaiting = true;
        return;
    }
    // The shape first: the repaint it asks for then draws the region the shape was cut for.
    shapeWindow();
    const GdkRectangle whole = wholeWindow();
    gdk_window_invalidate_rect(window, &whole, FALSE);
    // Painted now rather than at GDK's next frame, so that the notice asked for next comes
    // after the paint.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gdk_window_process_updates(window, FALSE);
    G_GNUC_END_IGNORE_DEPRECATIONS
    // An empty append changes nothing, but the server tells of it once it has come that far.
    Display* display = GDK_WINDOW_XDISPLAY(window);
    XChangeProperty(
        display, GDK_WINDOW_XID(window),
        gdk_x11_get_xatom_by_name_for_display(gdk_window_get_display(window), caughtUpProperty),
        XA_CARDINAL, 32, PropModeAppend, nullptr, 0);
    XFlush(display);
    catchingUp = true;
}

void RectOverlay::propertyChanged(const GdkEventProperty& event) {
    if (event.window != window || event.atom != gdk_atom_intern_static_string(caughtUpProperty))
        return;
    catchingUp = false;
    if (redrawWaiting) {
        redrawWaiting = false;
        redraw();
    }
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
