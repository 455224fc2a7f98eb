// The window's life and the events that reach it.
#include "x11/x11_window.h"

#include "diagnostics.h"
#include "x11/x11_paint.h"

#include <gdk/gdkx.h>

#include <X11/extensions/Xfixes.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace rectoverlay {

namespace {

// The first of GDK's monitors that holds the centre of the region.
bool findMonitor(const Rect& region, Monitor& monitor) {
    GdkScreen* screen = gdk_screen_get_default();
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    const int count = gdk_screen_get_n_monitors(screen);
    for (int i = 0; i < count; ++i) {
        GdkRectangle area;
        gdk_screen_get_monitor_geometry(screen, i, &area);
        const int32_t factor = std::max(1, gdk_screen_get_monitor_scale_factor(screen, i));
        const PixelBox box{area.x, area.y, area.width, area.height};
        if (holdsCentre(region, box, factor)) {
            monitor = {box, factor};
            return true;
        }
    }
    G_GNUC_END_IGNORE_DEPRECATIONS
    return false;
}

// XWayland hands the Wayland compositor the whole of a window's buffer, its pixels outside the
// shape too. Its RandR outputs, which GDK names its monitors after, say which server this is.
bool showsPixelsOutsideShape() {
    GdkDisplay* display = gdk_display_get_default();
    for (int i = 0, count = gdk_display_get_n_monitors(display); i < count; ++i) {
        const char* model = gdk_monitor_get_model(gdk_display_get_monitor(display, i));
        if (model && g_str_has_prefix(model, "XWAYLAND"))
            return true;
    }
    return false;
}

} // namespace

X11Window::X11Window(SurfaceHost& host, const Outline& outline)
    : host(host), outline(outline), loss(std::make_unique<LossWatch>([this] {
          lost = true;
          this->host.markLost();
      })) {
    if (loss->lost()) {
        lost = true;
        host.markLost();
    }
}

X11Window::~X11Window() {
    // A loss seen while the window is taken down must find no window to tell.
    loss.reset();
    g_signal_handlers_disconnect_by_data(gdk_screen_get_default(), this);
    // A later overlay in the same process must not receive events through this one.
    gdk_event_handler_set(nullptr, nullptr, nullptr);
    if (!window)
        return;
    gdk_window_remove_filter(nullptr, onSelectionEvent, this);
    onTop.reset();
    pacer.reset();
    // A lost server took the window with it, and its connection must not be used again.
    if (lost) {
        window->abandon();
        return;
    }
    window->forgetPaints();
    window.reset();
    // Nothing iterates the display any more, so send the destruction now.
    gdk_display_flush(gdk_display_get_default());
}

void X11Window::start() {
    if (lost)
        return;
    GdkScreen* screen = gdk_screen_get_default();
    Monitor found;
    if (!findMonitor(host.latestRegion(), found)) {
        awaitMonitor();
        return;
    }
    onMonitor = true;
    if (!gdk_screen_get_rgba_visual(screen)) {
        report("alpha not supported");
        return;
    }
    if (!gdk_screen_is_composited(screen)) {
        report("screen is not composited");
        // A compositor started later brings the outline, as one that comes back does.
        g_signal_connect(screen, "composited-changed", G_CALLBACK(onFirstCompositor), this);
        return;
    }
    show(found);
}

void X11Window::firstCompositor() {
    GdkScreen* screen = gdk_screen_get_default();
    if (lost || !gdk_screen_is_composited(screen))
        return;
    g_signal_handlers_disconnect_by_func(screen, gpointer(onFirstCompositor), this);
    Monitor found;
    if (!findMonitor(host.latestRegion(), found)) {
        awaitMonitor();
        return;
    }
    show(found);
}

void X11Window::awaitMonitor() {
    if (onMonitor)
        report("could not identify monitor");
    onMonitor = false;
    // A later region, or a change of the monitors, may put the centre on one.
    GdkScreen* screen = gdk_screen_get_default();
    g_signal_handlers_disconnect_by_func(screen, gpointer(onMonitorsChanged), this);
    g_signal_connect(screen, "monitors-changed", G_CALLBACK(onMonitorsChanged), this);
}

void X11Window::show(const Monitor& chosen) {
    monitor = chosen;
    clearsBeforeReshape = showsPixelsOutsideShape();
    gdk_event_handler_set(onDisplayEvent, this, nullptr);
    window = std::make_unique<ShapedWindow>(monitor, outline, host.latestRegion(), false);
    GdkScreen* screen = gdk_screen_get_default();
    // The window goes from blended to drawn straight onto the screen and back.
    g_signal_connect(screen, "composited-changed", G_CALLBACK(onCompositedChanged), this);
    g_signal_handlers_disconnect_by_func(screen, gpointer(onMonitorsChanged), this);
    g_signal_connect(screen, "monitors-changed", G_CALLBACK(onMonitorsChanged), this);
    onTop = std::make_unique<StayOnTop>(window->get());
    pacer = std::make_unique<MovePacer>(lost, [this] { redraw(waiting); });
    watchCompositor();
    gdk_notify_startup_complete();
}

void X11Window::watchCompositor() {
    // GDK tells when the screen becomes composited or stops being so, but not when a compositor
    // takes the screen straight from another (mutter --replace over picom): the new one may never
    // draw the window either.
    Display* display = GDK_WINDOW_XDISPLAY(window->get());
    int errorBase = 0;
    if (!XFixesQueryExtension(display, &fixesEventBase, &errorBase))
        return;
    compositorSelection = gdk_x11_get_xatom_by_name_for_display(
        gdk_window_get_display(window->get()),
        ("_NET_WM_CM_S" +
         std::to_string(gdk_x11_screen_get_screen_number(gdk_screen_get_default())))
            .c_str());
    XFixesSelectSelectionInput(display, GDK_ROOT_WINDOW(), compositorSelection,
                               XFixesSetSelectionOwnerNotifyMask);
    compositorOwner = XGetSelectionOwner(display, compositorSelection);
    gdk_window_add_filter(nullptr, onSelectionEvent, this);
}

GdkFilterReturn X11Window::onSelectionEvent(GdkXEvent* native, GdkEvent*, gpointer data) {
    auto* self = static_cast<X11Window*>(data);
    const auto* event = static_cast<const XEvent*>(native);
    if (event->type != self->fixesEventBase + XFixesSelectionNotify)
        return GDK_FILTER_CONTINUE;
    const auto* notice = reinterpret_cast<const XFixesSelectionNotifyEvent*>(event);
    if (notice->selection != self->compositorSelection)
        return GDK_FILTER_CONTINUE;
    const unsigned long before = std::exchange(self->compositorOwner, notice->owner);
    // Changes to and from no compositor come as composited-changed.
    if (before != None && notice->owner != None && notice->owner != before && !self->lost)
        self->reopenWindow();
    return GDK_FILTER_CONTINUE;
}

void X11Window::reopenWindow() {
    reopenWindow(window->region());
}

void X11Window::reopenWindow(const Rect region) {
    // A window created now, shaped before it maps, is announced to the compositor like any new
    // one, whatever the compositor made of the old one. (The region is a copy: it may be the old
    // window's own.)
    window.reset();
    window = std::make_unique<ShapedWindow>(monitor, outline, region, !onMonitor);
    onTop->follow(window->get());
    pacer->restart();
}

bool X11Window::followCentre(const Rect& region) {
    // The monitor is chosen again, by the start's rule, only once the centre has left it.
    if (onMonitor && !leavesMonitor(region, monitor.area, Scale{monitor.scale, 1}))
        return false;
    Monitor found;
    const bool onNow = findMonitor(region, found);
    if (!onNow && !onMonitor)
        return false; // still nowhere: hidden, and said once
    if (!onNow)
        report("could not identify monitor");
    else
        monitor = found;
    onMonitor = onNow;
    // A window of the monitor's size where the monitor is, as after a change of the layout.
    reopenWindow(region);
    return true;
}

void X11Window::redraw(const Rect& region) {
    if (lost)
        return;
    if (!window) {
        // The start found no monitor under the centre: this region may lie on one.
        Monitor found;
        if (!onMonitor && findMonitor(region, found))
            start();
        return;
    }
    if (followCentre(region))
        return;
    if (!onMonitor) {
        // Hidden: the region is kept for a change of the monitors, and nothing is painted.
        window->reshape(region);
        return;
    }
    if (pacer->holdBack()) {
        waiting = region;
        return;
    }
    pacer->sending();
    // A move changes the shape once: it is cut to the new footprint, and the repaint that follows
    // draws the new stroke on that footprint alone. The old stroke's pixels leave the shape as
    // they are, unseen, and a later shape that takes them in again has them painted afresh; every
    // change of shape costs the compositor a repaint (xcompmgr of the old and the new shape's
    // extents). Only where the pixels outside the shape still show (XWayland) does the old
    // footprint stay in the shape until the paint has made it transparent. (Either way the shape
    // changes before anything is drawn: a drawing before it would bring its damage before the
    // shape's notice, and xcompmgr may then repaint the new footprint with the old shape.)
    const bool hidden = !window->visible();
    const std::vector<PixelBox> before =
        hidden || !clearsBeforeReshape ? std::vector<PixelBox>{} : window->footprint();
    window->reshape(region, before);
    gdk_window_invalidate_region(window->get(), regionOf(window->shown()).get(), FALSE);
    // Painted now rather than at GDK's next frame, so that the old footprint can leave the shape
    // and the server's notice asked for next comes after the paint.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gdk_window_process_updates(window->get(), FALSE);
    G_GNUC_END_IGNORE_DEPRECATIONS
    if (!before.empty())
        window->reshape(region);
    pacer->sent(window->get());
    // xcompmgr (1.1.8) may take no notice of the paint that follows a window's map, when the two
    // reach it close together, and then shows nothing of the window until its next paint: a
    // window that this move mapped is painted once more when the move has landed.
    if (hidden && window->visible()) {
        waiting = region;
        pacer->holdBack();
    }
}

void X11Window::handleEvent(GdkEvent* event) {
    const GdkEventType type = gdk_event_get_event_type(event);
    if (type == GDK_EXPOSE && window)
        paintWindow(*window, event->expose.region);
    else if (type == GDK_PROPERTY_NOTIFY && pacer)
        pacer->propertyChanged(event->property, window->get());
}

void X11Window::compositedChanged() {
    // Without a compositor the window is drawn straight onto the screen: its shape keeps that to
    // the outline, which a repaint shows as it was.
    if (!gdk_screen_is_composited(gdk_screen_get_default())) {
        redraw(window->region());
        return;
    }
    // A compositor that starts while the window is mapped may never draw it: xfwm4 leaves out
    // the override-redirect windows it finds mapped when it starts.
    reopenWindow();
}

void X11Window::monitorsChanged() {
    if (!window) {
        redraw(host.latestRegion());
        return;
    }
    Monitor found = monitor;
    const bool onNow = findMonitor(host.latestRegion(), found);
    if (!onNow && onMonitor)
        report("could not identify monitor");
    // A change elsewhere in the layout leaves the window alone.
    const PixelBox& a = monitor.area;
    const PixelBox& b = found.area;
    if (onNow && onMonitor && a.x == b.x && a.y == b.y && a.width == b.width &&
        a.height == b.height && found.scale == monitor.scale)
        return;
    if (onNow)
        monitor = found;
    onMonitor = onNow;
    // Rather than moved and resized, the window is made anew where the monitor now is: a new
    // window is one that nothing (a compositor, GDK's idea of the window's size) can have
    // half-noticed. Layout changes are rare, and a new window costs little more than a repaint.
    // With no monitor under the centre it stays hidden where it was.
    reopenWindow();
}

void X11Window::onDisplayEvent(GdkEvent* event, gpointer data) {
    static_cast<X11Window*>(data)->handleEvent(event);
}

void X11Window::onCompositedChanged(GdkScreen*, gpointer data) {
    static_cast<X11Window*>(data)->compositedChanged();
}

void X11Window::onMonitorsChanged(GdkScreen*, gpointer data) {
    static_cast<X11Window*>(data)->monitorsChanged();
}

void X11Window::onFirstCompositor(GdkScreen*, gpointer data) {
    static_cast<X11Window*>(data)->firstCompositor();
}

} // namespace rectoverlay
