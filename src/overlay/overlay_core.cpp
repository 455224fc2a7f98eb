#include "overlay_core.h"

#include "choose_surface.h"
#include "diagnostics.h"
#include "standard_streams.h"
#include "start_environment.h"

#include <ctime>
#include <pthread.h>
#include <unistd.h>
#include <utility>

namespace rectoverlay {

namespace {

// Display threads whose owners stopped waiting for them; a new one starts only once they have
// ended, since GDK and the default main context take one thread at a time.
std::mutex leftBehindMutex;
std::condition_variable leftBehindEnded;
int leftBehind = 0;

} // namespace

OverlayCore::OverlayCore(const Rect& rect, const Outline& outline,
                         std::function<void()> lostCallback)
    : outline(outline), lostCallback(std::move(lostCallback)), rect(rect) {
    {
        std::unique_lock<std::mutex> lock(leftBehindMutex);
        leftBehindEnded.wait(lock, [] { return leftBehind == 0; });
    }
    {
        // Written here while no thread of the overlay runs, and taken back while the display
        // thread waits for it.
        StartEnvironment environment;
        auto up = shown.get_future();
        displayThread = std::thread([this] {
            run();
            finish();
        });
        up.wait();
    }
    environmentRestored.set_value();
}

namespace {

// The CPU time the thread has taken so far; zero when it cannot be read.
std::chrono::nanoseconds cpuTime(std::thread& thread) {
    clockid_t clock;
    timespec used{};
    if (pthread_getcpuclockid(thread.native_handle(), &clock) != 0 ||
        clock_gettime(clock, &used) != 0)
        return {};
    return std::chrono::seconds(used.tv_sec) + std::chrono::nanoseconds(used.tv_nsec);
}

} // namespace

void OverlayCore::end(std::unique_ptr<OverlayCore> core) {
    g_idle_add(onQuitIdle, core.get());
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    // A display thread that takes CPU time is still at work, however slowly (a loaded machine,
    // valgrind); one that has taken none for endLimit waits on a display that does not answer.
    Clock::time_point lastRan = start;
    std::chrono::nanoseconds used = cpuTime(core->displayThread);
    std::unique_lock<std::mutex> lock(core->endMutex);
    for (;;) {
        if (core->stranded ||
            core->ended.wait_for(lock, endLimit / 14, [&core] { return core->finished; }))
            return; // the core's destructor joins the thread, or leaves a stranded one
        const Clock::time_point now = Clock::now();
        if (const std::chrono::nanoseconds after = cpuTime(core->displayThread); after != used) {
            used = after;
            lastRan = now;
        }
        if (now - lastRan >= endLimit || now - start >= endLimitAtWork)
            break;
    }
    core->orphaned = true;
    lock.unlock();
    {
        std::lock_guard<std::mutex> count(leftBehindMutex);
        ++leftBehind;
    }
    core->displayThread.detach();
    core.release(); // the display thread destroys it as it ends
}

void OverlayCore::finish() {
    bool owned = true;
    {
        std::lock_guard<std::mutex> lock(endMutex);
        finished = true;
        owned = !orphaned;
        ended.notify_all();
    }
    if (owned)
        return;
    delete this;
    std::lock_guard<std::mutex> count(leftBehindMutex);
    --leftBehind;
    leftBehindEnded.notify_all();
}

OverlayCore::~OverlayCore() {
    if (displayThread.joinable()) {
        if (stranded)
            displayThread.detach();
        else
            displayThread.join();
    }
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
    {
        // An owner that has stopped waiting is not called back, nor told.
        std::lock_guard<std::mutex> lock(endMutex);
        if (orphaned)
            return;
    }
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
