#include "x11/move_pacer.h"

#include <gdk/gdkx.h>

#include <X11/Xatom.h>
#include <X11/extensions/Xdamage.h>

#include <utility>

namespace rectoverlay {

namespace {

// Changed on the window after every move: the server's notice of it comes once it has handled
// everything sent before it.
constexpr const char* caughtUpProperty = "_RECT_OVERLAY_CAUGHT_UP";
// How long a move waits for the screen to be painted, when nothing on it changes.
constexpr guint paintWaitMs = 100;

Display* xDisplay() {
    return GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
}

} // namespace

MovePacer::MovePacer(const bool& lost, std::function<void()> resume)
    : lost(lost), resume(std::move(resume)) {
    // The compositor's paints show as damage on the root window.
    int errorBase = 0;
    if (!XDamageQueryExtension(xDisplay(), &damageEventBase, &errorBase))
        return;
    screenDamage = XDamageCreate(xDisplay(), GDK_ROOT_WINDOW(), XDamageReportNonEmpty);
    gdk_window_add_filter(nullptr, onScreenEvent, this);
}

MovePacer::~MovePacer() {
    if (!screenDamage)
        return;
    gdk_window_remove_filter(nullptr, onScreenEvent, this);
    if (!lost)
        XDamageDestroy(xDisplay(), screenDamage);
}

bool MovePacer::holdBack() {
    if (serverBusy || awaitingPaint)
        held = true;
    return held;
}

void MovePacer::sending() {
    if (!screenDamage)
        return;
    XDamageSubtract(xDisplay(), screenDamage, None, None);
    screenPainted = false;
}

void MovePacer::sent(GdkWindow* window) {
    // An empty append changes nothing, but the server tells of it once it has come that far.
    XChangeProperty(
        xDisplay(), GDK_WINDOW_XID(window),
        gdk_x11_get_xatom_by_name_for_display(gdk_window_get_display(window), caughtUpProperty),
        XA_CARDINAL, 32, PropModeAppend, nullptr, 0);
    XFlush(xDisplay());
    serverBusy = true;
}

void MovePacer::propertyChanged(const GdkEventProperty& event, GdkWindow* window) {
    if (!serverBusy || event.window != window ||
        event.atom != gdk_atom_intern_static_string(caughtUpProperty))
        return;
    serverBusy = false;
    // Under picom's xrender backend the server does the compositor's repaint, and only after
    // the move: the next move waits for it too. Where the compositor's paints do not reach the
    // root window (a Wayland compositor paints XWayland's windows itself), a move waits for none
    // once one has waited in vain.
    if (screenDamage && paintsSeen && !screenPainted &&
        gdk_screen_is_composited(gdk_screen_get_default())) {
        awaitingPaint = true;
        paintWait.reset(g_timeout_add(paintWaitMs, onPaintWaitOver, this));
        return;
    }
    landed();
}

void MovePacer::restart() {
    serverBusy = false;
    landed();
}

void MovePacer::landed() {
    awaitingPaint = false;
    paintWait.reset();
    if (std::exchange(held, false))
        resume();
}

GdkFilterReturn MovePacer::onScreenEvent(GdkXEvent* native, GdkEvent*, gpointer data) {
    auto* pacer = static_cast<MovePacer*>(data);
    const auto* event = static_cast<const XEvent*>(native);
    if (event->type != pacer->damageEventBase + XDamageNotify ||
        reinterpret_cast<const XDamageNotifyEvent*>(event)->damage != pacer->screenDamage)
        return GDK_FILTER_CONTINUE;
    pacer->screenPainted = true;
    pacer->paintsSeen = true;
    if (pacer->awaitingPaint)
        pacer->landed();
    return GDK_FILTER_REMOVE;
}

gboolean MovePacer::onPaintWaitOver(gpointer data) {
    auto* pacer = static_cast<MovePacer*>(data);
    pacer->paintWait.release();
    pacer->paintsSeen = false;
    pacer->landed();
    return G_SOURCE_REMOVE;
}

} // namespace rectoverlay
