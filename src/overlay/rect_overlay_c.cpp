// The C interface, on the C++ one: every entry catches what the C++ side may throw, since an
// exception must not unwind through a C caller's frames.
#include <rect-overlay/rect_overlay.h>
#include <rect-overlay/rect_overlay_c.h>

#include "diagnostics.h"

#include <new>

struct rect_overlay {
    RectOverlay overlay;
};

namespace {

Rect fromC(const rect_overlay_rect& r) {
    return Rect{r.left, r.top, r.width, r.height};
}

} // namespace

rect_overlay* rect_overlay_create(const rect_overlay_rect* rect, const rect_overlay_color* color,
                                  double width, rect_overlay_lost_callback lost, void* user_data) {
    if (!rect || !color)
        return nullptr;
    try {
        std::function<void()> onLost;
        if (lost)
            onLost = [lost, user_data] { lost(user_data); };
        return new rect_overlay{
            RectOverlay(fromC(*rect), Color{color->red, color->green, color->blue, color->alpha},
                        width, std::move(onLost))};
    } catch (...) {
        return nullptr;
    }
}

void rect_overlay_set_rect(rect_overlay* overlay, const rect_overlay_rect* rect) {
    if (!overlay || !rect)
        return;
    try {
        overlay->overlay.setRect(fromC(*rect));
    } catch (...) {
        // Only the request's allocation can fail; the outline stays where it was.
    }
}

void rect_overlay_reset_rect(rect_overlay* overlay) {
    if (!overlay)
        return;
    try {
        overlay->overlay.resetRect();
    } catch (...) {
    }
}

void rect_overlay_destroy(rect_overlay* overlay) {
    delete overlay;
}

void rect_overlay_set_program_name(const char* name) {
    programName = name;
}

const char* rect_overlay_program_name(void) {
    return rectoverlay::shownProgramName();
}
