// The overlay under a Wayland compositor with a layer shell: a surface on the overlay layer of
// the chosen output, drawn by GTK at the output's scale.
#include "rect_overlay.h"

#include "layer_shell.h"

#include <gdk/gdkwayland.h>
#include <wayland-client.h>

#include <memory>
#include <poll.h>

namespace {

struct RegionDeleter {
    void operator()(cairo_region_t* region) const { cairo_region_destroy(region); }
};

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

bool RectOverlay::layerShellReady() {
    // GTK takes the display that GDK has opened, and reads NO_AT_BRIDGE, which the constructor
    // has set.
    return loadGtk()->gtk_init_check(nullptr, nullptr);
}

void RectOverlay::createLayerSurface(int monitorNumber) {
    const Gtk& gtk = *loadGtk();
    // GTK must see the events of its windows; an earlier overlay may have taken them.
    gdk_event_handler_set(onGtkEvent, const_cast<Gtk*>(&gtk), nullptr);
    layerWindow = gtk.gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* w = reinterpret_cast<GtkWindow*>(layerWindow);
    gtk.gtk_layer_init_for_window(w);
    // Compositor rules match on the namespace, as X11 ones match on the window class.
    gtk.gtk_layer_set_namespace(w, "rect-overlay");
    gtk.gtk_layer_set_layer(w, GTK_LAYER_SHELL_LAYER_OVERLAY);
    gtk.gtk_layer_set_monitor(w, gdk_display_get_monitor(gdk_display_get_default(), monitorNumber));
    for (GtkLayerShellEdge edge : {GTK_LAYER_SHELL_EDGE_LEFT, GTK_LAYER_SHELL_EDGE_RIGHT,
                                   GTK_LAYER_SHELL_EDGE_TOP, GTK_LAYER_SHELL_EDGE_BOTTOM})
        gtk.gtk_layer_set_anchor(w, edge, TRUE);
    // Covers the whole output, panels included, and moves nothing else aside.
    gtk.gtk_layer_set_exclusive_zone(w, -1);
    gtk.gtk_layer_set_keyboard_mode(w, GTK_LAYER_SHELL_KEYBOARD_MODE_NONE);
    gtk.gtk_window_set_decorated(w, FALSE);
    gtk.gtk_widget_set_app_paintable(layerWindow, TRUE);
    gtk.gtk_widget_set_visual(layerWindow, gdk_screen_get_rgba_visual(gdk_screen_get_default()));
    // An empty input region: the compositor sends every click to the surface below.
    std::unique_ptr<cairo_region_t, RegionDeleter> none{cairo_region_create()};
    gtk.gtk_widget_input_shape_combine_region(layerWindow, none.get());
    g_signal_connect(layerWindow, "draw", G_CALLBACK(onLayerDraw), this);
    // The compositor's going ends the loop, as the loss of an X server does, before GDK would
    // end the process. Removed with the overlay's other sources.
    wl_display* connection = gdk_wayland_display_get_wl_display(gdk_display_get_default());
    GSource* source = g_source_new(&lossWatchFuncs, sizeof(LossWatch));
    auto* watch = reinterpret_cast<LossWatch*>(source);
    watch->connection = {wl_display_get_fd(connection), G_IO_HUP | G_IO_ERR, 0};
    g_source_add_poll(source, &watch->connection);
    g_source_set_priority(source, G_PRIORITY_HIGH);
    g_source_set_callback(source, onCompositorLost, this, nullptr);
    g_source_attach(source, nullptr);
    g_source_unref(source);
    gtk.gtk_widget_show(layerWindow);
    gdk_notify_startup_complete();
}

gboolean RectOverlay::onLayerDraw(GtkWidget*, cairo_t* cr, gpointer data) {
    static_cast<RectOverlay*>(data)->drawOutline(cr);
    return TRUE; // nothing else draws here: no background, no children
}

void RectOverlay::redrawLayerSurface() {
    if (layerWindow)
        loadGtk()->gtk_widget_queue_draw(layerWindow);
}

void RectOverlay::destroyLayerSurface() {
    if (!layerWindow)
        return;
    // The compositor took the surface with it, and the connection must not be used again.
    if (!lost) {
        loadGtk()->gtk_widget_destroy(layerWindow);
        // Nothing iterates the display any more, so send the destruction now.
        gdk_display_flush(gdk_display_get_default());
    }
    layerWindow = nullptr;
}

gboolean RectOverlay::onCompositorLost(gpointer data) {
    auto* overlay = static_cast<RectOverlay*>(data);
    overlay->lost = true;
    overlay->quit();
    return FALSE;
}
