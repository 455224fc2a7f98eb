// Moving the outline while it shows. Callers may be on any thread; the display thread repaints.
#include "rect_overlay.h"

#include <gdk/gdkx.h>

#include <X11/Xatom.h>
#include <X11/extensions/Xdamage.h>

namespace {

// Changed on the window after every change of shape and paint: its notice comes back once the
// server has handled everything sent before it.
constexpr const char* caughtUpProperty = "_RECT_OVERLAY_CAUGHT_UP";
// How long a move waits for the compositor to paint the screen, when it paints nothing.
constexpr guint paintWaitMs = 100;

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
    if (catchingUp || awaitingPaint) {
        redrawWaiting = true;
        return;
    }
    // The screen's paints are counted from here: one may come before the server's notice does.
    Display* display = GDK_WINDOW_XDISPLAY(window);
    if (screenDamage) {
        XDamageSubtract(display, screenDamage, None, None);
        screenPainted = false;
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
    // Most of a move's cost is the compositor's repaint, which the server does on the
    // compositor's behalf (picom's xrender backend) and only after the move: the next move also
    // waits for the screen to be painted, or for a little while when nothing on it changes.
    // Where the compositor's paints do not reach the root window (XWayland's compositor paints
    // elsewhere), a move waits for none once one has waited in vain.
    if (screenDamage && paintsSeen && !screenPainted &&
        gdk_screen_is_composited(gdk_screen_get_default())) {
        awaitingPaint = true;
        paintWait = g_timeout_add(paintWaitMs, onPaintWaitOver, this);
        return;
    }
    moveDone();
}

void RectOverlay::moveDone() {
    awaitingPaint = false;
    if (paintWait)
        g_source_remove(paintWait);
    paintWait = 0;
    if (redrawWaiting) {
        redrawWaiting = false;
        redraw();
    }
}

void RectOverlay::watchScreen() {
    Display* display = GDK_WINDOW_XDISPLAY(window);
    int errorBase = 0;
    if (!XDamageQueryExtension(display, &damageEventBase, &errorBase))
        return;
    screenDamage = XDamageCreate(display, GDK_ROOT_WINDOW(), XDamageReportNonEmpty);
    gdk_window_add_filter(nullptr, onScreenEvent, this);
}

void RectOverlay::stopWatchingScreen() {
    if (!screenDamage)
        return;
    gdk_window_remove_filter(nullptr, onScreenEvent, this);
    if (!lost)
        XDamageDestroy(GDK_WINDOW_XDISPLAY(window), screenDamage);
    screenDamage = 0;
    awaitingPaint = false;
    if (paintWait)
        g_source_remove(paintWait);
    paintWait = 0;
}

GdkFilterReturn RectOverlay::onScreenEvent(GdkXEvent* native, GdkEvent*, gpointer data) {
    auto* overlay = static_cast<RectOverlay*>(data);
    const auto* event = static_cast<const XEvent*>(native);
    if (event->type != overlay->damageEventBase + XDamageNotify ||
        reinterpret_cast<const XDamageNotifyEvent*>(event)->damage != overlay->screenDamage)
        return GDK_FILTER_CONTINUE;
    overlay->screenPainted = true;
    overlay->paintsSeen = true;
    if (overlay->awaitingPaint)
        overlay->moveDone();
    return GDK_FILTER_REMOVE;
}

gboolean RectOverlay::onPaintWaitOver(gpointer data) {
    auto* overlay = static_cast<RectOverlay*>(data);
    overlay->paintWait = 0;
    overlay->paintsSeen = false;
    overlay->moveDone();
    return G_SOURCE_REMOVE;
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
