#include "quit_signal.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

std::mutex quitMutex;
std::condition_variable quitCondition;
std::atomic<bool> quitRequested{false};

static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler needs a lock-free flag");

namespace {

// A signal handler may not lock or notify, so it writes a byte into this pipe and a waker thread
// does the notifying for it. Both ends stay open until the process ends: a late signal must never
// write into a descriptor that has been closed and reused.
int quitPipe[2] = {-1, -1};
std::thread waker;
std::atomic<bool> wakerStopping{false};
// Whether main has left the overlay's construction; guarded by quitMutex.
bool started = false;
// Whether the quit came from SIGQUIT, which must end the program even inside the construction,
// rather than from a thread that asks for it there (the lost display's callback), whose end main
// takes in order once the constructor returns.
std::atomic<bool> signalled{false};

void wakeOnQuit() {
    char bytes[64];
    for (;;) {
        const ssize_t n = read(quitPipe[0], bytes, sizeof bytes);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0 || wakerStopping)
            return;
        // Taking the lock orders the notification after main's check of the flag, so that it
        // cannot fall between that check and the wait.
        std::unique_lock<std::mutex> lock(quitMutex);
        quitCondition.notify_all();
        // Until the constructor has returned, the display thread may be stuck for good in a
        // call on a display that stalled, and main with it; a quit then ends the process at
        // once, without waiting to learn which. Whatever the start-up has put on the screen
        // goes with the process's connection, which the server closes.
        if (signalled && !started) {
            fflush(stdout);
            _exit(0);
        }
    }
}

void poke() {
    const int saved = errno;
    // A full pipe already holds a wake-up, so a failed write loses nothing.
    [[maybe_unused]] const ssize_t written = write(quitPipe[1], "q", 1);
    errno = saved;
}

} // namespace

void requestQuit() {
    quitRequested = true;
    poke();
}

void onQuitSignal(int) {
    signalled = true;
    requestQuit();
}

void installQuitHandler() {
    // A blocked SIGQUIT would stay pending for ever: the handler alone is not enough.
    sigset_t quit;
    sigemptyset(&quit);
    sigaddset(&quit, SIGQUIT);
    pthread_sigmask(SIG_UNBLOCK, &quit, nullptr);
    // Until the waker starts, the handler's write finds no pipe and the flag alone tells.
    signal(SIGQUIT, onQuitSignal);
}

void startQuitWaker() {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        return; // the handler still sets the flag, and the one-second waits still see it
    fcntl(ends[1], F_SETFL, O_NONBLOCK);
    quitPipe[0] = ends[0];
    quitPipe[1] = ends[1];
    waker = std::thread(wakeOnQuit);
    // A quit that came before the pipe existed left no byte in it.
    if (quitRequested)
        poke();
}

void overlayStarted() {
    std::lock_guard<std::mutex> lock(quitMutex);
    started = true;
    quitCondition.notify_all();
}

void waitForQuit(std::unique_lock<std::mutex>& lock) {
    using Clock = std::chrono::system_clock;
    for (;;) {
        const auto deadline = Clock::now() + std::chrono::seconds(1);
        if (quitRequested)
            return;
        do {
            quitCondition.wait_until(lock, deadline);
            if (quitRequested)
                return;
        } while (Clock::now() < deadline);
    }
}

void releaseQuitHandler() {
    if (!waker.joinable())
        return;
    wakerStopping = true;
    poke();
    waker.join();
}
