#include "overlay_core.h"

#include "choose_surface.h"
#include "diagnostics.h"
#include "geometry.h"
#include "standard_streams.h"

#include <gdk/gdk.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <utility>

namespace rectoverlay {

namespace {

// Sets the variable unless the environment has it; true when it was set here.
bool setUnlessSet(const char* name, const char* value) {
    return !getenv(name) && setenv(name, value, 0) == 0;
}

} // namespace

OverlayCore::OverlayCore(const Rect& rect, const Outline& outline,
                         std::function<void()> lostCallback)
    : outline(outline), lostCallback(std::move(lostCallback)), rect(rect) {
    // Written here, on the caller's thread, while no thread of the overlay runs or while the
    // display thread waits for it: glibc's setenv may move the environment under a getenv on
    // another thread. It is read once, while the display thread starts GDK (on the X11 path
    // alone), and taken back once that is done, so that programs the host starts later do not
    // inherit it. An explicit setting wins. GDK's GL set-up, which the overlay never uses, loads
    // the whole GL driver when it is the first GDK client of a server.
    const bool glSet = setUnlessSet("GDK_GL", "disable");
    auto up = shown.get_future();
    displayThread = std::thread([this] { run(); });
    up.wait();
    if (glSet)
        unsetenv("GDK_GL");
    environmentRestored.set_value();
}

OverlayCore::~OverlayCore() {
    g_idle_add(onQuitIdle, this);
    if (stranded)
        displayThread.detach();
    else
        displayThread.join();
    // Redraw requests that the loop did not reach before it quit still point at this object.
    while (g_source_remove_by_user_data(this)) {
    }
}

void OverlayCore::setRect(const Rect& newRect) {
    // One pending request draws whatever region is current when the redraw runs, so a burst of
    // moves costs one request, not one each, and memory stays flat however fast they come.
    bool post = false;
    {
        std::lock_guard<std::mutex> lock(rectMutex);
        rect = newRect;
        post = !redrawPending;
        redrawPending = true;
    }
    if (post)
        g_idle_add(onRedrawIdle, this);
}

Rect OverlayCore::currentRect() {
    std::lock_guard<std::mutex> lock(rectMutex);
    return rect;
}

void OverlayCore::run() {
    auto restored = environmentRestored.get_future();
    initDisplay();
    loop = g_main_loop_new(nullptr, TRUE);
    shown.set_value();
    restored.wait();
    if (!lost)
        g_main_loop_run(loop);
    // The loop ends on the destructor's request, or at once when the display is lost.
    if (lost)
        reportLost();
    if (gdk_display_get_default())
        g_signal_handlers_disconnect_by_func(gdk_screen_get_default(),
                                             gpointer(onCompositedChanged), this);
    surface.reset();
    // A later overlay in the same process must not receive events through this one.
    gdk_event_handler_set(nullptr, nullptr, nullptr);
    g_main_loop_unref(loop);
    loop = nullptr;
}

void OverlayCore::initDisplay() {
    // A diagnostic must never go into the display connection, as it would if that took
    // descriptor 2.
    openStandardStreams(2);
    WaylandOutcome wayland;
    surface = openLayerSurface(*this, outline, wayland);
    if (surface) {
        // The layer surface follows the outputs itself, by the same rule on their exact scales.
        surface->createWindow(Monitor{}, currentRect());
        return;
    }
    if (!wayland.x11Allowed)
        return;
    chooseBackends(wayland);
    const bool initialised = startGdk([this] { strand(); });
    if (!initialised) {
        report("failed gdk_init_check");
        return;
    }
    surface = openSurface(*this, outline);
    if (!surface || lost)
        return;
    Monitor monitor;
    if (!chooseMonitor(monitor))
        return;
    surface->createWindow(monitor, currentRect());
    gdk_notify_startup_complete();
}

bool OverlayCore::chooseMonitor(Monitor& monitor) {
    GdkScreen* screen = gdk_screen_get_default();
    if (!findMonitor(monitor)) {
        report("could not identify monitor");
        return false;
    }
    if (!gdk_screen_get_rgba_visual(screen)) {
        report("alpha not supported");
        return false;
    }
    if (!gdk_screen_is_composited(screen)) {
        report("screen is not composited");
        // A compositor started later brings the outline, as one that comes back does.
        g_signal_connect(screen, "composited-changed", G_CALLBACK(onCompositedChanged), this);
        return false;
    }
    return true;
}

void OverlayCore::compositedChanged() {
    GdkScreen* screen = gdk_screen_get_default();
    if (lost || !gdk_screen_is_composited(screen))
        return;
    g_signal_handlers_disconnect_by_func(screen, gpointer(onCompositedChanged), this);
    Monitor monitor;
    if (!findMonitor(monitor)) {
        report("could not identify monitor");
        return;
    }
    surface->createWindow(monitor, currentRect());
    gdk_notify_startup_complete();
}

void OverlayCore::onCompositedChanged(GdkScreen*, gpointer data) {
    static_cast<OverlayCore*>(data)->compositedChanged();
}

bool OverlayCore::findMonitor(Monitor& monitor) {
    const Rect current = currentRect();
    GdkScreen* screen = gdk_screen_get_default();
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    const int count = gdk_screen_get_n_monitors(screen);
    for (int i = 0; i < count; ++i) {
        GdkRectangle area;
        gdk_screen_get_monitor_geometry(screen, i, &area);
        const int32_t factor = std::max(1, gdk_screen_get_monitor_scale_factor(screen, i));
        const PixelBox box{area.x, area.y, area.width, area.height};
        if (holdsCentre(current, box, factor)) {
            monitor = {i, box, factor};
            return true;
        }
    }
    G_GNUC_END_IGNORE_DEPRECATIONS
    return false;
}

void OverlayCore::markLost() {
    // A display may report its loss more than once.
    if (lost)
        return;
    lost = true;
    quit();
}

void OverlayCore::reportLost() {
    report("lost the display");
    if (lostCallback)
        lostCallback();
}

void OverlayCore::strand() {
    // The display went while GDK was still opening it, and going back into GDK would end the
    // process. So the display thread reports the loss, lets the constructor return and stays
    // here, asleep; it holds no window, and the destructor leaves it behind.
    lost = true;
    reportLost();
    stranded = true;
    shown.set_value();
    // The owner may destroy the overlay from here on: nothing of it is touched again.
    for (;;)
        pause();
}

void OverlayCore::redraw() {
    if (surface && !lost)
        surface->redraw(currentRect());
}

void OverlayCore::quit() {
    if (loop)
        g_main_loop_quit(loop);
}

gboolean OverlayCore::onQuitIdle(gpointer data) {
    static_cast<OverlayCore*>(data)->quit();
    return FALSE;
}

gboolean OverlayCore::onRedrawIdle(gpointer data) {
    auto* core = static_cast<OverlayCore*>(data);
    {
        // Cleared before the region is read: a move after this point posts a request of its
        // own.
        std::lock_guard<std::mutex> lock(core->rectMutex);
        core->redrawPending = false;
    }
    core->redraw();
    return FALSE;
}

} // namespace rectoverlay
