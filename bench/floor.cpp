// The floor for the benchmarks: the least a GDK 3 program can do to show the same outline. One
// thread, no option checks, no signal handling: open the display, create the same kind of
// window on the first monitor, stroke the same rectangle on every expose.
//   rect-overlay-floor LEFT TOP WIDTH HEIGHT
#include "monitor_window.h"

#include <gdk/gdk.h>

#include <cstdlib>

namespace {

GdkWindow* window;
double left, top, width, height;

void onEvent(GdkEvent* event, gpointer) {
    if (gdk_event_get_event_type(event) != GDK_EXPOSE)
        return;
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    cairo_region_t* region = cairo_region_create_rectangle(&event->expose.area);
    gdk_window_begin_paint_region(window, region);
    cairo_t* cr = gdk_cairo_create(window);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(cr, 0, 0, 0, 0);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_set_source_rgba(cr, 0.8, 0, 0, 1);
    cairo_set_line_width(cr, 3);
    cairo_rectangle(cr, left + 1, top + 1, width - 2, height - 2);
    cairo_stroke(cr);
    gdk_window_end_paint(window);
    G_GNUC_END_IGNORE_DEPRECATIONS
    cairo_destroy(cr);
    cairo_region_destroy(region);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 5 || !gdk_init_check(nullptr, nullptr))
        return 1;
    left = atof(argv[1]), top = atof(argv[2]), width = atof(argv[3]), height = atof(argv[4]);
    GdkRectangle monitor;
    window = openMonitorWindow(monitor);
    gdk_event_handler_set(onEvent, nullptr, nullptr);
    gdk_window_show(window);
    g_main_loop_run(g_main_loop_new(nullptr, FALSE));
}
