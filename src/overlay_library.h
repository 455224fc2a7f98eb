// The overlay's shared library, loaded at run time through its C interface: the program links no
// display library, so that nothing but the C library stands between exec and its SIGQUIT handler.
#pragma once

#include <rect-overlay/rect_overlay_c.h>

#include <memory>

class OverlayLibrary {
  public:
    // Loads librect-overlay.so.1 and finds its entry points; on failure prints one line,
    // "<name>: <what the loader said>", and ends the process with status 127, as the dynamic
    // loader does for a library that a program links and that is missing.
    explicit OverlayLibrary(const char* name);

    // The library is never unloaded: a display thread left asleep inside GDK for good (see
    // rect_overlay.h) still runs its code.
    OverlayLibrary(const OverlayLibrary&) = delete;
    OverlayLibrary& operator=(const OverlayLibrary&) = delete;

    struct Destroy {
        void (*destroy)(rect_overlay*) = nullptr;
        void operator()(rect_overlay* overlay) const { destroy(overlay); }
    };
    using Overlay = std::unique_ptr<rect_overlay, Destroy>;

    void setProgramName(const char* name) const { setName(name); }
    Overlay create(const rect_overlay_rect& rect, const rect_overlay_color& color, double width,
                   rect_overlay_lost_callback lost) const {
        return Overlay(createOverlay(&rect, &color, width, lost, nullptr), Destroy{destroy});
    }

  private:
    decltype(&rect_overlay_create) createOverlay = nullptr;
    decltype(&rect_overlay_destroy) destroy = nullptr;
    decltype(&rect_overlay_set_program_name) setName = nullptr;
};
