// The overlay's core: the display thread, the requests that other threads post to it and the
// region they share under a lock. It knows no display system: it runs the default GLib main
// context and hands regions to the surface that choose_surface started.
#pragma once

#include "surface.h"
#include <rect-overlay/rect.h>

#include <glib.h>

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

namespace rectoverlay {

class OverlayCore final : public SurfaceHost {
  public:
    // Starts the display thread and returns once the surface shows the region, or once a
    // display-side failure has been reported.
    OverlayCore(const Rect& rect, const Outline& outline, std::function<void()> lostCallback);
    // Asks the display thread to quit and waits until it has.
    ~OverlayCore();

    OverlayCore(const OverlayCore&) = delete;
    OverlayCore& operator=(const OverlayCore&) = delete;

    // Replaces the region and posts a redraw, unless one is pending. Any thread.
    void setRect(const Rect& rect);

    Rect latestRegion() override;
    void markLost() override;
    [[noreturn]] void strand() override;

  private:
    void run();
    void redraw();
    void quit();
    void reportLost();

    static gboolean onQuitIdle(gpointer data);
    static gboolean onRedrawIdle(gpointer data);

    Outline outline;
    std::function<void()> lostCallback;
    bool lost = false; // the display connection is dead: no more calls on it; display thread only
    std::unique_ptr<Surface> surface;
    GMainLoop* loop = nullptr;

    std::mutex rectMutex; // guards rect and redrawPending between threads
    Rect rect;
    bool redrawPending = false;             // a redraw request is posted and has not yet run
    std::promise<void> shown;               // kept once the display side is up or has failed
    std::promise<void> environmentRestored; // the constructor has taken back what it set
    std::atomic<bool> stranded{false};      // the display thread stays where the display was lost
    std::thread displayThread;
};

} // namespace rectoverlay
