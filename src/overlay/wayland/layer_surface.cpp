#include "layer_surface.h"

#include "../stroke.h"
#include "layer_shell.h"

#include <gdk/gdkwayland.h>
#include <wayland-client.h>

#include <poll.h>

namespace {

void onGtkEvent(GdkEvent* event, gpointer data) {
    static_cast<const Gtk*>(data)->gtk_main_do_event(event);
}

// GDK ends the process when it finds the compositor gone: in its event source's prepare, which
// flushes the connection before every poll, and in its check, which reads it. A source of higher
// priority that is ready keeps both from running in that iteration, so this one already looks at
// the connection in its prepare, before GDK's could write to a dead socket.
struct LossWatch {
    GSource source;
    GPollFD connection;
};

bool hungUp(int fd) {
    pollfd p{fd, 0, 0};
    return poll(&p, 1, 0) == 1 && (p.revents & (POLLHUP | POLLERR));
}

gboolean onLossPrepare(GSource* source, gint* timeout) {
    *timeout = -1;
    return hungUp(reinterpret_cast<LossWatch*>(source)->connection.fd);
}

gboolean onLossCheck(GSource* source) {
    return (reinterpret_cast<LossWatch*>(source)->connection.revents & (G_IO_HUP | G_IO_ERR)) != 0;
}

gboolean onLossDispatch(GSource*, GSourceFunc callback, gpointer data) {
    return callback(data);
}

GSourceFuncs lossWatchFuncs{onLossPrepare, onLossCheck, onLossDispatch, nullptr, nullptr, nullptr};

} // namespace

bool LayerSurface::ready() {
    // GTK takes the display that GDK has opened, and reads NO_AT_BRIDGE, which the overlay's
    // constructor has set.
    return loadGtk()->gtk_init_check(nullptr, nullptr);
}

LayerSurface::LayerSurface(SurfaceHost& host, const Outline& outline)
    : host(host), outline(outline) {}

LayerSurface::~LayerSurface() {
    if (!window || lost)
        return;
    loadGtk()->gtk_widget_destroy(window);
    // Nothing iterates the display any more, so send the destruction now.
    gdk_display_flush(gdk_display_get_default());
}

void LayerSurface::createWindow(const Monitor& chosen, const Rect& region) {
    monitor = chosen;
    rect = region;
    const Gtk& gtk = *loadGtk();
    // GTK must see the events of its windows; an earlier overlay may have taken them.
    gdk_event_handler_set(onGtkEvent, const_cast<Gtk*>(&gtk), nullptr);
    window = gtk.gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* w = reinterpret_cast<GtkWindow*>(window);
    gtk.gtk_layer_init_for_window(w);
    // Compositor rules match on the namespace, as X11 ones match on the window class.
    gtk.gtk_layer_set_namespace(w, "rect-overlay");
    gtk.gtk_layer_set_layer(w, GTK_LAYER_SHELL_LAYER_OVERLAY);
    gtk.gtk_layer_set_monitor(w,
                              gdk_display_get_monitor(gdk_display_get_default(), monitor.number));
    for (GtkLayerShellEdge edge : {GTK_LAYER_SHELL_EDGE_LEFT, GTK_LAYER_SHELL_EDGE_RIGHT,
                                   GTK_LAYER_SHELL_EDGE_TOP, GTK_LAYER_SHELL_EDGE_BOTTOM})
        gtk.gtk_layer_set_anchor(w, edge, TRUE);
    // Covers the whole output, panels included, and moves nothing else aside.
    gtk.gtk_layer_set_exclusive_zone(w, -1);
    gtk.gtk_layer_set_keyboard_mode(w, GTK_LAYER_SHELL_KEYBOARD_MODE_NONE);
    gtk.gtk_window_set_decorated(w, FALSE);
    gtk.gtk_widget_set_app_paintable(window, TRUE);
    gtk.gtk_widget_set_visual(window, gdk_screen_get_rgba_visual(gdk_screen_get_default()));
    // An empty input region: the compositor sends every click to the surface below.
    OwnedRegion none{cairo_region_create()};
    gtk.gtk_widget_input_shape_combine_region(window, none.get());
    g_signal_connect(window, "draw", G_CALLBACK(onLayerDraw), this);
    // The compositor's going ends the loop, as the loss of an X server does, before GDK would
    // end the process.
    wl_display* connection = gdk_wayland_display_get_wl_display(gdk_display_get_default());
    lossWatch.reset(g_source_new(&lossWatchFuncs, sizeof(LossWatch)));
    auto* watch = reinterpret_cast<LossWatch*>(lossWatch.get());
    watch->connection = {wl_display_get_fd(connection), G_IO_HUP | G_IO_ERR, 0};
    g_source_add_poll(lossWatch.get(), &watch->connection);
    g_source_set_priority(lossWatch.get(), G_PRIORITY_HIGH);
    g_source_set_callback(lossWatch.get(), onLost, this, nullptr);
    g_source_attach(lossWatch.get(), nullptr);
    gtk.gtk_widget_show(window);
}

void LayerSurface::redraw(const Rect& region) {
    rect = region;
    if (window)
        loadGtk()->gtk_widget_queue_draw(window);
}

void LayerSurface::paint(cairo_t* cr) {
    // The paint buffer starts with whatever GTK put there; only the stroke may be opaque.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(cr, 0, 0, 0, 0);
    cairo_paint(cr);
    strokeOutline(cr, rect, monitor, outline);
}

gboolean LayerSurface::onLayerDraw(GtkWidget*, cairo_t* cr, gpointer data) {
    static_cast<LayerSurface*>(data)->paint(cr);
    return TRUE; // nothing else draws here: no background, no children
}

gboolean LayerSurface::onLost(gpointer data) {
    auto* surface = static_cast<LayerSurface*>(data);
    surface->lost = true;
    surface->host.markLost();
    return FALSE;
}
