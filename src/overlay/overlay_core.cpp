#include "overlay_core.h"

#include "choose_surface.h"
#include "diagnostics.h"
#include "standard_streams.h"

#include <unistd.h>
#include <utility>

namespace rectoverlay {

OverlayCore::OverlayCore(const Rect& rect, const Outline& outline,
                         std::function<void()> lostCallback)
    : outline(outline), lostCallback(std::move(lostCallback)), rect(rect) {
    {
        // Written here while no thread of the overlay runs, and taken back while the display
        // thread waits for it.
        StartEnvironment environment;
        auto up = shown.get_future();
        displayThread = std::thread([this] { run(); });
        up.wait();
    }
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

Rect OverlayCore::latestRegion() {
    std::lock_guard<std::mutex> lock(rectMutex);
    return rect;
}

void OverlayCore::run() {
    auto restored = environmentRestored.get_future();
    // A diagnostic must never go into the display connection, as it would if that took
    // descriptor 2.
    openStandardStreams(2);
    surface = startSurface(*this, outline);
    loop = g_main_loop_new(nullptr, TRUE);
    shown.set_value();
    restored.wait();
    if (!lost)
        g_main_loop_run(loop);
    // The loop ends on the destructor's request, or at once when the display is lost.
    if (lost)
        reportLost();
    surface.reset();
    g_main_loop_unref(loop);
    loop = nullptr;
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
    // The display thread holds no window here, and the destructor leaves it behind.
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
        surface->redraw(latestRegion());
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
