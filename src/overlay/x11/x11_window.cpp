// The window's life and the events that reach it.
#include "x11/x11_window.h"

#include "diagnostics.h"

#include <gdk/gdkx.h>

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>

#include <cstdio>
#include <string>
#include <utility>

namespace rectoverlay {

namespace {

// Compositor rules (shadow, fade, blur) match on the class, so it must not follow the invocation
// name of whatever program embeds the overlay.
char windowInstance[] = "rect-overlay";
char windowClass[] = "Rect-overlay";

} // namespace

X11Window::X11Window(SurfaceHost& host, const Outline& outline) : host(host), outline(outline) {
    if (!watchDisplay()) {
        lost = true;
        host.markLost();
    }
}

X11Window::~X11Window() {
    if (!lost)
        unwatchDisplay();
    if (!window)
        return;
    g_signal_handlers_disconnect_by_data(gdk_screen_get_default(), this);
    gdk_window_remove_filter(nullptr, onSelectionEvent, this);
    onTop.reset();
    pacer.reset();
    // A lost server took the window with it, and its connection must not be used again.
    if (!lost) {
        gdk_window_destroy(window);
        // Nothing iterates the display any more, so send the destruction now.
        gdk_display_flush(gdk_display_get_default());
    }
}

void X11Window::createWindow(const Monitor& chosen, const Rect& region) {
    monitor = chosen;
    rect = region;
    openWindow();
    GdkScreen* screen = gdk_screen_get_default();
    // The window goes from blended to drawn straight onto the screen and back.
    g_signal_connect(screen, "composited-changed", G_CALLBACK(onCompositedChanged), this);
    g_signal_connect(screen, "monitors-changed", G_CALLBACK(onMonitorsChanged), this);
    onTop = std::make_unique<StayOnTop>(window);
    pacer = std::make_unique<MovePacer>(lost, [this] { redraw(waiting); });
    watchCompositor();
}

void X11Window::watchCompositor() {
    // GDK tells when the screen becomes composited or stops being so, but not when a compositor
    // takes the screen straight from another (xfwm4 --replace): the new one may never draw the
    // window either.
    Display* display = GDK_WINDOW_XDISPLAY(window);
    int errorBase = 0;
    if (!XFixesQueryExtension(display, &fixesEventBase, &errorBase))
        return;
    compositorSelection = gdk_x11_get_xatom_by_name_for_display(
        gdk_window_get_display(window),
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

void X11Window::openWindow() {
    GdkWindowAttr attributes{};
    // Property notices tell when the server has caught up with a move.
    attributes.event_mask = GDK_EXPOSURE_MASK | GDK_PROPERTY_CHANGE_MASK;
    attributes.x = monitor.area.x;
    attributes.y = monitor.area.y;
    attributes.width = monitor.area.width;
    attributes.height = monitor.area.height;
    attributes.wclass = GDK_INPUT_OUTPUT;
    attributes.visual = gdk_screen_get_rgba_visual(gdk_screen_get_default());
    attributes.window_type = GDK_WINDOW_TEMP;
    window = gdk_window_new(gdk_get_default_root_window(), &attributes,
                            GDK_WA_X | GDK_WA_Y | GDK_WA_VISUAL);
    // GDK turns the window's sync counter odd as each frame starts and even once it is drawn.
    // mutter reads the counter as it takes the window on and shows nothing of it while it is odd;
    // should the frame end between that read and mutter's alarm on the counter, mutter waits for
    // a next frame that an idle overlay never draws. The overlay paints when it is moved, not at
    // the compositor's pace: without the counter, compositors show each paint as it comes, and
    // GDK, with frame sync off, does not wait for their word that a frame reached the screen.
    gdk_x11_window_set_frame_sync_enabled(window, FALSE);
    XDeleteProperty(GDK_WINDOW_XDISPLAY(window), GDK_WINDOW_XID(window),
                    gdk_x11_get_xatom_by_name_for_display(gdk_window_get_display(window),
                                                          "_NET_WM_SYNC_REQUEST_COUNTER"));

    gdk_window_set_opaque_region(window, nullptr);
    gdk_window_set_keep_above(window, TRUE);
    gdk_event_handler_set(onDisplayEvent, this, nullptr);
    gdk_window_set_decorations(window, GdkWMDecoration(0));
    // With no children the union of their input shapes is empty: every click goes through.
    gdk_window_set_child_input_shapes(window);
    gdk_window_set_accept_focus(window, FALSE);

    Display* display = GDK_WINDOW_XDISPLAY(window);
    XClassHint hint{windowInstance, windowClass};
    XSetClassHint(display, GDK_WINDOW_XID(window), &hint);
    // A shadow would fall over the whole monitor, the window's extent, and beyond it. picom
    // leaves out the shadow of a window that asks so.
    const long noShadow = 0;
    XChangeProperty(
        display, GDK_WINDOW_XID(window),
        gdk_x11_get_xatom_by_name_for_display(gdk_window_get_display(window), "_COMPTON_SHADOW"),
        XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&noShadow), 1);
    shapeOverlooked = overlooksShapes();
    shapeWindow();
}

bool X11Window::overlooksShapes() {
    // The window manager names itself on the window that _NET_SUPPORTING_WM_CHECK points at.
    GdkDisplay* display = gdk_display_get_default();
    Display* x = GDK_DISPLAY_XDISPLAY(display);
    auto property = [&](Window on, const char* name, Atom type) {
        Atom actualType = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        std::string value;
        if (XGetWindowProperty(x, on, gdk_x11_get_xatom_by_name_for_display(display, name), 0, 64,
                               False, type, &actualType, &format, &count, &after,
                               &data) == Success &&
            actualType == type && data)
            value.assign(reinterpret_cast<const char*>(data),
                         format == 32 ? count * sizeof(long) : count * size_t(format / 8));
        if (data)
            XFree(data);
        return value;
    };
    // The check window may be gone by the time it is asked.
    gdk_x11_display_error_trap_push(display);
    const std::string check = property(GDK_ROOT_WINDOW(), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
    std::string name;
    if (check.size() == sizeof(long))
        name = property(Window(*reinterpret_cast<const long*>(check.data())), "_NET_WM_NAME",
                        gdk_x11_get_xatom_by_name_for_display(display, "UTF8_STRING"));
    gdk_x11_display_error_trap_pop_ignored(display);
    return name.find("Marco") != std::string::npos; // "Metacity (Marco)"
}

void X11Window::reopenWindow() {
    // A window created now, shaped before it maps, is announced to the compositor like any new
    // one, whatever the compositor made of the old one.
    gdk_window_destroy(window);
    openWindow();
    if (onTop)
        onTop->follow(window);
    if (pacer)
        pacer->restart();
}

void X11Window::redraw(const Rect& region) {
    if (!window || lost)
        return;
    if (pacer->holdBack()) {
        waiting = region;
        return;
    }
    pacer->sending();
    // The window's pixels outside its shape are not drawn again, but not every compositor
    // leaves them out: XWayland hands the whole window to the Wayland compositor, which would go
    // on showing every earlier outline. So the old footprint stays in the shape until the paint
    // has made it transparent. (A drawing of its own before the shape changed would bring its
    // damage before the shape's notice, and xcompmgr may then repaint the new footprint with the
    // old shape.)
    const std::vector<PixelBox> before =
        gdk_window_is_visible(window) ? footprint() : std::vector<PixelBox>{};
    rect = region;
    // The shape first: the repaint it asks for then draws the region the shape was cut for,
    // on the pixels of the shape alone: the old stroke's cleared, the new one's drawn. The area
    // inside the outline, and between the old and the new one, is not the window's.
    shapeWindow(before);
    gdk_window_invalidate_region(window, regionOf(shown).get(), FALSE);
    // Painted now rather than at GDK's next frame, so that the old footprint can leave the shape
    // and the server's notice asked for next comes after the paint.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gdk_window_process_updates(window, FALSE);
    G_GNUC_END_IGNORE_DEPRECATIONS
    if (!before.empty())
        shapeWindow();
    pacer->sent(window);
}

void X11Window::handleEvent(GdkEvent* event) {
    const GdkEventType type = gdk_event_get_event_type(event);
    if (type == GDK_EXPOSE)
        paint(event->expose.region);
    else if (type == GDK_PROPERTY_NOTIFY && pacer)
        pacer->propertyChanged(event->property, window);
}

void X11Window::compositedChanged() {
    // Without a compositor the window is drawn straight onto the screen: its shape keeps that to
    // the outline, which a repaint shows as it was.
    if (!gdk_screen_is_composited(gdk_screen_get_default())) {
        redraw(rect);
        return;
    }
    // A compositor that starts while the window is mapped may never draw it: xfwm4 leaves out
    // the override-redirect windows it finds mapped when it starts.
    reopenWindow();
}

void X11Window::monitorsChanged() {
    Monitor found = monitor;
    const bool onNow = host.findMonitor(found);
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

} // namespace rectoverlay
