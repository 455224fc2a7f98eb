// The overlay's core: the display thread, the requests that other threads post to it and the
// region they share under a lock. It knows no display system: it runs the default GLib main
// context and hands regions to the surface that choose_surface started.
#pragma once

#include "surface.h"
#include <rect-overlay/rect.h>

#include <glib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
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
    // Asks the display thread to quit and waits until it has, unless it takes no CPU time for
    // endLimit (it waits on a display that does not answer) or is still at work after
    // endLimitAtWork; then it is left to end by itself, and destroys the core.
    static void end(std::unique_ptr<OverlayCore> core);
    ~OverlayCore();

    OverlayCore(const OverlayCore&) = delete;
    OverlayCore& operator=(const OverlayCore&) = delete;

    // Replaces the region and posts a redraw, unless one is pending. Any thread.
    void setRect(const Rect& rect);

    Rect latestRegion() override;
    void markLost() override;
    [[noreturn]] void strand() override;

  private:
    // How long the owner waits at the end for a display thread that takes no CPU time: a display
    // that does not answer (an X server stopped) holds the thread inside its library's call.
    static constexpr std::chrono::milliseconds endLimit{700};
    // And for one still at work, however slowly.
    static constexpr std::chrono::seconds endLimitAtWork{10};

    void run();
    void finish();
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
    std::mutex endMutex;                    // guards finished and orphaned
    std::condition_variable ended;          // the display thread has finished
    bool finished = false;                  // run() has returned
    bool orphaned = false;                  // the owner has gone: the thread destroys the core
    std::thread displayThread;
};

} // namespace rectoverlay
