// Following the monitors: the window covers the monitor that holds the region's centre, chosen
// again whenever the layout changes.
#include "rect_overlay.h"

#include "geometry.h"

#include <algorithm>
#include <cstdio>

int RectOverlay::findMonitor() {
    Rect current;
    {
        std::lock_guard<std::mutex> lock(rectMutex);
        current = rect;
    }
    GdkScreen* screen = gdk_screen_get_default();
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    const int count = gdk_screen_get_n_monitors(screen);
    for (int i = 0; i < count; ++i) {
        GdkRectangle area;
        gdk_screen_get_monitor_geometry(screen, i, &area);
        const int32_t factor = std::max(1, gdk_screen_get_monitor_scale_factor(screen, i));
        if (holdsCentre(current, {area.x, area.y, area.width, area.height}, factor)) {
            monitor = area;
            scale = factor;
            return i;
        }
    }
    G_GNUC_END_IGNORE_DEPRECATIONS
    return -1;
}

void RectOverlay::monitorsChanged() {
    if (!window)
        return;
    const GdkRectangle before = monitor;
    const int32_t scaleBefore = scale;
    const bool found = findMonitor() >= 0;
    if (!found && onMonitor)
        fprintf(stderr, "%s: could not identify monitor\n", programName);
    // A change elsewhere in the layout leaves the window alone.
    if (found && onMonitor && gdk_rectangle_equal(&before, &monitor) && scale == scaleBefore)
        return;
    onMonitor = found;
    // Rather than moved and resized, the window is made anew where the monitor now is. Once in
    // some thirty runs of the whole suite under load, the screen went on showing only the part of
    // the outline within the old window's extent after the screen changed size; a new window is
    // one that nothing (a compositor, GDK's idea of the window's size) can have half-noticed.
    // Layout changes are rare, and a new window costs little more than a repaint. With no
    // monitor under the centre it stays hidden where it was.
    reopenWindow();
}

void RectOverlay::onMonitorsChanged(GdkScreen*, gpointer data) {
    static_cast<RectOverlay*>(data)->monitorsChanged();
}
