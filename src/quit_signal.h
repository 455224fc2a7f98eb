// The orderly end: SIGQUIT asks for it, main waits for it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>

extern std::mutex quitMutex;
extern std::condition_variable quitCondition;
// Lock-free, so that the signal handler can set it without taking quitMutex.
extern std::atomic<bool> quitRequested;

// The SIGQUIT handler: sets quitRequested and wakes the waiter, using only what is safe in a
// signal handler.
void onQuitSignal(int);

// What the handler does, for any thread that wants the program to end: lock-free, so that the
// caller need not know whether main holds quitMutex.
void requestQuit();

// Installs onQuitSignal for SIGQUIT and unblocks SIGQUIT, which a parent may have left blocked or
// ignored; it opens nothing and starts no thread. Call first thing in main, before any other
// thread starts, so that every thread inherits the unblocked mask.
void installQuitHandler();

// Starts what wakes a waiter at once on a quit, taking up one that came before. Until
// overlayStarted is called, SIGQUIT ends the process at once with status 0: the display may be
// one that stalled inside the start-up, and the server takes down whatever the start-up showed as
// the connection closes. Call once the standard streams are open.
void startQuitWaker();

// From now on a quit ends the program in order, through main's wait and teardown.
void overlayStarted();

// Waits on quitCondition, one second at a time, until quitRequested is set. lock holds quitMutex.
void waitForQuit(std::unique_lock<std::mutex>& lock);

// Ends what installQuitHandler started. Call with quitMutex released.
void releaseQuitHandler();
