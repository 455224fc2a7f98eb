// Staying above managed windows. The keep-above hint means nothing for an override-redirect
// window, so the overlay follows the stacking of the root's children itself and raises its
// window when a managed window ends up over it. Other override-redirect windows (menus,
// tooltips, other overlays) may lie above it: two programs that each raise themselves over the
// other would take turns for ever.
#include "rect_overlay.h"

#include "stacking.h"

#include <gdk/gdkx.h>

#include <X11/Xlib.h>

#include <memory>
#include <vector>

namespace {

// Long enough to gather a burst of changes, short enough to go unseen.
constexpr guint raiseDelayMs = 16;

struct XFreeDeleter {
    void operator()(Window* children) const { XFree(children); }
};

} // namespace

void RectOverlay::watchStacking() {
    GdkWindow* root = gdk_get_default_root_window();
    gdk_window_set_events(root, GdkEventMask(gdk_window_get_events(root) | GDK_SUBSTRUCTURE_MASK));
    gdk_window_add_filter(root, onRootEvent, this);
    listStacking();
}

void RectOverlay::listStacking() {
    // Asked after the root's events are selected, so that no change falls between the list
    // and the first event.
    Display* display = GDK_WINDOW_XDISPLAY(window);
    Window root, parent, *list = nullptr;
    unsigned count = 0;
    std::vector<WindowId> children;
    if (XQueryTree(display, GDK_WINDOW_XID(gdk_get_default_root_window()), &root, &parent, &list,
                   &count)) {
        std::unique_ptr<Window, XFreeDeleter> owned{list};
        children.assign(list, list + count);
    }
    stacking = std::make_unique<StackingOrder>(GDK_WINDOW_XID(window), children);
    raiseIfCovered();
}

void RectOverlay::stopWatchingStacking() {
    gdk_window_remove_filter(gdk_get_default_root_window(), onRootEvent, this);
    if (raiseSource)
        g_source_remove(raiseSource);
    raiseSource = 0;
    stacking.reset();
}

bool RectOverlay::followStacking(const void* xevent) {
    const XEvent& e = *static_cast<const XEvent*>(xevent);
    switch (e.type) {
    case CreateNotify:
        stacking->created(e.xcreatewindow.window, e.xcreatewindow.override_redirect);
        return true; // a new window is not shown yet
    case DestroyNotify:
        stacking->destroyed(e.xdestroywindow.window);
        return true;
    case UnmapNotify:
        stacking->unmapped(e.xunmap.window);
        return true;
    case MapNotify:
        stacking->mapped(e.xmap.window, e.xmap.override_redirect);
        break;
    case ConfigureNotify:
        // The root's own: the screen changed size, which GDK follows.
        if (e.xconfigure.window == e.xconfigure.event)
            return false;
        stacking->configured(e.xconfigure.window, e.xconfigure.above,
                             e.xconfigure.override_redirect);
        break;
    case CirculateNotify:
        stacking->circulated(e.xcirculate.window, e.xcirculate.place == PlaceOnTop);
        break;
    case ReparentNotify:
        stacking->reparented(e.xreparent.window, e.xreparent.parent == e.xreparent.event,
                             e.xreparent.override_redirect);
        return true;
    case GravityNotify:
        return true;
    default:
        return false;
    }
    // A burst of changes (a window manager restacking its frames, a storm of windows) costs
    // one raise a frame: each raise wakes every client that follows the stacking, this one too.
    if (!raiseSource && stacking->covered())
        raiseSource = g_timeout_add(raiseDelayMs, onRaiseTimeout, this);
    return true;
}

void RectOverlay::raiseIfCovered() {
    if (!stacking->covered() || !gdk_window_is_visible(window))
        return;
    gdk_window_raise(window);
    stacking->raiseOwn();
}

GdkFilterReturn RectOverlay::onRootEvent(GdkXEvent* xevent, GdkEvent*, gpointer data) {
    auto* overlay = static_cast<RectOverlay*>(data);
    // GDK selects no substructure events of the root itself and has no use for them; a child
    // that is the overlay's own window already reports its changes to GDK on its own.
    if (overlay->stacking && overlay->followStacking(xevent))
        return GDK_FILTER_REMOVE;
    return GDK_FILTER_CONTINUE;
}

gboolean RectOverlay::onRaiseTimeout(gpointer data) {
    auto* overlay = static_cast<RectOverlay*>(data);
    overlay->raiseSource = 0;
    overlay->raiseIfCovered();
    return FALSE;
}
