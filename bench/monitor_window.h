// The window the bench's reference programs draw on: the overlay's kind of window, covering the
// first monitor.
#pragma once

#include <gdk/gdk.h>

inline GdkWindow* openMonitorWindow(GdkRectangle& monitor) {
    GdkScreen* screen = gdk_screen_get_default();
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gdk_screen_get_monitor_geometry(screen, 0, &monitor);
    G_GNUC_END_IGNORE_DEPRECATIONS
    GdkWindowAttr attributes{};
    attributes.event_mask = GDK_EXPOSURE_MASK;
    attributes.x = monitor.x;
    attributes.y = monitor.y;
    attributes.width = monitor.width;
    attributes.height = monitor.height;
    attributes.wclass = GDK_INPUT_OUTPUT;
    attributes.visual = gdk_screen_get_rgba_visual(screen);
    attributes.window_type = GDK_WINDOW_TEMP;
    GdkWindow* window = gdk_window_new(gdk_get_default_root_window(), &attributes,
                                       GDK_WA_X | GDK_WA_Y | GDK_WA_VISUAL);
    // With no children the union of their input shapes is empty: every click goes through.
    gdk_window_set_child_input_shapes(window);
    return window;
}
