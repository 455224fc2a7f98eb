/*
 * Strokes a rectangle with cairo into a memory image and reports the pixels it touched, and marks
 * the pixels of a list of boxes in the same row-by-row layout, so that the two results can be
 * compared.
 */
#include "raster.h"

#include <cairo.h>

#include <cstdint>
#include <cstring>
#include <memory>

namespace rectoverlay {

std::vector<bool> cairoStroke(double x, double y, double w, double h, double lineWidth, int width,
                              int height, int scale) {
    std::unique_ptr<cairo_surface_t, void (*)(cairo_surface_t*)> image{
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height), cairo_surface_destroy};
    // Scales the coordinates and the line width but not the image: at scale 2, x = 3 lands at
    // device column 6.
    cairo_surface_set_device_scale(image.get(), scale, scale);
    cairo_t* cr = cairo_create(image.get());
    cairo_set_source_rgba(cr, 0.8, 0, 0, 1);
    cairo_rectangle(cr, x, y, w, h);
    cairo_set_line_width(cr, lineWidth);
    cairo_stroke(cr);
    cairo_destroy(cr);
    cairo_surface_flush(image.get());
    const unsigned char* data = cairo_image_surface_get_data(image.get());
    // The stride may be more than width * 4, so rows are stepped by it.
    const int stride = cairo_image_surface_get_stride(image.get());
    std::vector<bool> touched(size_t(width) * size_t(height));
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column) {
            uint32_t pixel;
            memcpy(&pixel, data + row * stride + column * 4, 4);
            // The image starts all zero, so a partly covered edge pixel that took some colour
            // counts too.
            touched[size_t(row) * size_t(width) + size_t(column)] = pixel != 0;
        }
    return touched;
}

bool markBoxes(const std::vector<PixelBox>& boxes, int width, int height,
               std::vector<bool>& painted) {
    // On false, the marks made so far stay in painted.
    for (const PixelBox& b : boxes) {
        if (b.width <= 0 || b.height <= 0 || b.x < 0 || b.y < 0 || b.x + b.width > width ||
            b.y + b.height > height)
            return false;
        for (int y = b.y; y < b.y + b.height; ++y)
            for (int x = b.x; x < b.x + b.width; ++x) {
                const size_t i = size_t(y) * size_t(width) + size_t(x);
                if (painted[i])
                    return false;
                painted[i] = true;
            }
    }
    return true;
}

} // namespace rectoverlay
