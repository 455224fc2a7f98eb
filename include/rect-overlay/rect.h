// The plain records that travel between the driver, the overlay and its callers.
#pragma once

#include <cstdint>

// A region of the screen in device pixels of the root window.
struct Rect {
    int32_t left = 0;
    int32_t top = 0;
    uint32_t width = 0;
    uint32_t height = 0;
};

// An outline colour as cairo takes it: each channel from 0 to 1.
struct Color {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 0;
};
