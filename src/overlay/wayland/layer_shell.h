// The Wayland side of the overlay: whether the compositor offers the wlr layer shell, and GTK with
// gtk-layer-shell, which place a surface on an output, loaded only when that path is taken.
#pragma once

#include <gtk-layer-shell/gtk-layer-shell.h>

enum class LayerShell {
    offered,
    absent, // no compositor, or one without the layer shell
    silent, // a compositor that took the connection and has not answered within a second
};

// Whether a Wayland compositor is reachable, as GDK would reach it, and offers the layer shell.
// A registry round trip of its own, made before GDK starts, so that the choice of backend costs
// about a millisecond.
LayerShell probeLayerShell();

// The GTK and gtk-layer-shell functions the layer surface uses. GTK is loaded at run time: linked
// in, it and the libraries it brings (accessibility, D-Bus) would cost every start on X11 a few
// milliseconds and about 2 MiB resident, for a path that never uses them.
#define RECT_OVERLAY_GTK_FUNCTIONS(X)                                                              \
    X(gtk_init_check)                                                                              \
    X(gtk_main_do_event)                                                                           \
    X(gtk_window_new)                                                                              \
    X(gtk_window_set_decorated)                                                                    \
    X(gtk_widget_set_app_paintable)                                                                \
    X(gtk_widget_set_visual)                                                                       \
    X(gtk_widget_input_shape_combine_region)                                                       \
    X(gtk_widget_show)                                                                             \
    X(gtk_widget_queue_draw)                                                                       \
    X(gtk_widget_destroy)                                                                          \
    X(gtk_layer_init_for_window)                                                                   \
    X(gtk_layer_set_namespace)                                                                     \
    X(gtk_layer_set_layer)                                                                         \
    X(gtk_layer_set_monitor)                                                                       \
    X(gtk_layer_set_anchor)                                                                        \
    X(gtk_layer_set_exclusive_zone)                                                                \
    X(gtk_layer_set_keyboard_mode)

struct Gtk {
#define RECT_OVERLAY_DECLARE(name) decltype(&::name) name;
    RECT_OVERLAY_GTK_FUNCTIONS(RECT_OVERLAY_DECLARE)
#undef RECT_OVERLAY_DECLARE
};

// The functions, loaded on the first call; null when gtk-layer-shell or GTK cannot be loaded.
const Gtk* loadGtk();
