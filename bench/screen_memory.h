// The screen of the tests' Xorg, read out of the X server's own memory: the dummy driver keeps the
// framebuffer in plain memory of the server's process, which process_vm_readv reads without an X
// request. A reader that asked the server (XGetImage, XShmGetImage) would take the server's time
// from the moves it counts, and behind a busy server would get few answers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <sys/types.h>
#include <vector>

class Desktop;

class ScreenMemory {
  public:
    // Finds the framebuffer: shows a small window of random pixels on the screen, looks for them
    // in the server's memory, and keeps the copy whose rows lie a screen's row apart in the
    // largest mapping (the driver's video memory; a compositor's back buffer lies elsewhere).
    explicit ScreenMemory(const Desktop& desktop);

    bool found() const { return base != 0; }
    // The pixels from (x, y) on along one row, without the unused top byte; empty on failure.
    std::vector<uint32_t> row(int x, int y, int width) const;
    uint32_t pixel(int x, int y) const;

  private:
    pid_t server;
    uintptr_t base = 0;
    size_t stride = 0;
};
