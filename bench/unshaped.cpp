// The benchmarks' reference for the shape: the overlay's window and stroke, without the shape, so
// that every move repaints the whole monitor. It takes the test client's arguments and the
// commands the benchmarks send it (set L T W H, sweep R N [P]), moving the outline from a thread of
// its own as the client does, and answers "ok" to each.
//   rect-overlay-unshaped LEFT TOP WIDTH HEIGHT
#include "client_commands.h"
#include "monitor_window.h"

#include <gdk/gdk.h>

#include <cstdlib>
#include <iostream>
#include <mutex>
#include <string>

namespace {

struct Region {
    int left, top, width, height;
};

GdkWindow* window;
GdkRectangle monitor;
std::mutex regionMutex;
Region region;
bool redrawPending;

void onEvent(GdkEvent* event, gpointer) {
    if (gdk_event_get_event_type(event) != GDK_EXPOSE)
        return;
    Region r;
    {
        std::lock_guard<std::mutex> lock(regionMutex);
        r = region;
    }
    const cairo_rectangle_int_t whole{0, 0, monitor.width, monitor.height};
    cairo_region_t* paintRegion = cairo_region_create_rectangle(&whole);
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gdk_window_begin_paint_region(window, paintRegion);
    cairo_t* cr = gdk_cairo_create(window);
    G_GNUC_END_IGNORE_DEPRECATIONS
    // A 3-pixel stroke along the inside of the region's border, as the overlay draws it.
    cairo_set_source_rgba(cr, 0.8, 0, 0, 1);
    cairo_rectangle(cr, r.left - monitor.x + 1, r.top - monitor.y + 1, r.width - 2, r.height - 2);
    cairo_set_line_width(cr, 3);
    cairo_stroke(cr);
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gdk_window_end_paint(window);
    G_GNUC_END_IGNORE_DEPRECATIONS
    cairo_destroy(cr);
    cairo_region_destroy(paintRegion);
    gdk_window_show(window);
}

gboolean onRedrawIdle(gpointer) {
    {
        std::lock_guard<std::mutex> lock(regionMutex);
        redrawPending = false;
    }
    const GdkRectangle whole{0, 0, monitor.width, monitor.height};
    gdk_window_invalidate_rect(window, &whole, FALSE);
    return G_SOURCE_REMOVE;
}

void setRegion(const Region& r) {
    bool post = false;
    {
        std::lock_guard<std::mutex> lock(regionMutex);
        region = r;
        post = !redrawPending;
        redrawPending = true;
    }
    if (post)
        g_idle_add(onRedrawIdle, nullptr);
}

void readCommands() {
    takeCommands([](int left, int top, int width, int height) {
        setRegion({left, top, width, height});
    });
    std::exit(0);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 5 || !gdk_init_check(nullptr, nullptr))
        return 2;
    region = {atoi(argv[1]), atoi(argv[2]), atoi(argv[3]), atoi(argv[4])};
    window = openMonitorWindow(monitor);
    gdk_window_set_opaque_region(window, nullptr);
    gdk_window_set_keep_above(window, TRUE);
    gdk_window_set_accept_focus(window, FALSE);
    gdk_event_handler_set(onEvent, nullptr, nullptr);
    gdk_window_show(window);
    std::cout << "ready" << std::endl;
    std::thread(readCommands).detach();
    g_main_loop_run(g_main_loop_new(nullptr, FALSE));
}
