/* The overlay for C and for any language that calls C (Python's ctypes, Rust, Go's cgo, Vala):
 * the same overlay as RectOverlay in rect_overlay.h, whose notes on threads, the display, GDK and
 * the environment hold here too. Link with `pkg-config --cflags --libs rect-overlay`. No function
 * here lets a C++ exception out. */
#ifndef RECT_OVERLAY_C_H
#define RECT_OVERLAY_C_H

#include "export.h"

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A region of the screen in device pixels of the root window. */
typedef struct rect_overlay_rect {
    int32_t left;
    int32_t top;
    uint32_t width;
    uint32_t height;
} rect_overlay_rect;

/* An outline colour: each channel from 0 to 1. */
typedef struct rect_overlay_color {
    double red;
    double green;
    double blue;
    double alpha;
} rect_overlay_color;

/* An overlay on the screen, from rect_overlay_create until rect_overlay_destroy. */
typedef struct rect_overlay rect_overlay;

/* Called once, on the overlay's display thread, when the connection to the display is lost; it
 * must not destroy the overlay. */
typedef void (*rect_overlay_lost_callback)(void* user_data);

/* Shows the outline of rect in color, width pixels wide (its integer part, at least 1), and
 * returns once the window is shown or a display-side failure has been reported on standard error;
 * an overlay that failed so still counts, showing nothing. lost may be NULL; user_data is handed
 * to it as it is. Returns NULL, with nothing shown, only when the overlay could not be made at
 * all (no memory, no thread). */
RECT_OVERLAY_EXPORT rect_overlay* rect_overlay_create(const rect_overlay_rect* rect,
                                                      const rect_overlay_color* color, double width,
                                                      rect_overlay_lost_callback lost,
                                                      void* user_data);

/* Moves the outline to rect; safe from any thread, and calls faster than the repaints share one.
 */
RECT_OVERLAY_EXPORT void rect_overlay_set_rect(rect_overlay* overlay,
                                               const rect_overlay_rect* rect);

/* Sets the region to zero (a mark a few pixels across at the screen's origin). */
RECT_OVERLAY_EXPORT void rect_overlay_reset_rect(rect_overlay* overlay);

/* Takes the window down and frees the overlay; NULL is allowed. Not from the lost callback, nor
 * while another thread still calls rect_overlay_set_rect or rect_overlay_reset_rect. */
RECT_OVERLAY_EXPORT void rect_overlay_destroy(rect_overlay* overlay);

/* The first word of every diagnostic: the C++ interface's programName. The name is not copied and
 * must stay valid while overlays exist; NULL goes back to the process's short name. Set it before
 * creating an overlay. */
RECT_OVERLAY_EXPORT void rect_overlay_set_program_name(const char* name);
RECT_OVERLAY_EXPORT const char* rect_overlay_program_name(void);

#ifdef __cplusplus
}
#endif

#endif
