// The overlay's core: the display thread, the requests that other threads post to it, the region
// they share under a lock, and the rule that chooses the monitor. It speaks GDK's display-neutral
// interface only, and leaves the window to a surface.
#pragma once

#include "surface.h"
#include <rect-overlay/rect.h>

#include <gdk/gdk.h>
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

    bool findMonitor(Monitor& monitor) override;
    void markLost() override;

  private:
    void run();
    void initDisplay();
    // The monitor to start on, with the checks that the screen can show the outline at all.
    bool chooseMonitor(Monitor& monitor);
    // Shows the outline once the first compositor since the start has come.
    void compositedChanged();
    Rect currentRect();
    void redraw();
    void quit();
    void reportLost();
    // What a loss while GDK opens the display leaves: the display thread kept there for good.
    [[noreturn]] void strand();

    static gboolean onQuitIdle(gpointer data);
    static gboolean onRedrawIdle(gpointer data);
    static void onCompositedChanged(GdkScreen* screen, gpointer data);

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
    std::atomic<bool> stranded{false};      // the display thread stays where GDK lost the display
    std::thread displayThread;
};

} // namespace rectoverlay
