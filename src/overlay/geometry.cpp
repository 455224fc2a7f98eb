#include "geometry.h"

#include <cmath>
#include <limits>

// Everything is computed in 64 bits: the region comes from the command line or a caller and may
// reach the limits of its 32-bit fields, and a centre or a scaled monitor edge must not wrap.

bool holdsCentre(const Rect& rect, const MonitorArea& monitor, int32_t scale) {
    const int64_t cx = int64_t{rect.left} + rect.width / 2;
    const int64_t cy = int64_t{rect.top} + rect.height / 2;
    const int64_t s = scale;
    return s * monitor.x < cx && cx <= s * (int64_t{monitor.x} + monitor.width) &&
           s * monitor.y < cy && cy <= s * (int64_t{monitor.y} + monitor.height);
}

StrokePath strokePath(const Rect& rect, const MonitorArea& monitor, int32_t scale,
                      uint32_t lineWidth) {
    // A centred stroke of width 2k+1 reaches k + 1/2 to either side of its path, so moving the
    // path k inwards puts the whole stroke inside the region but for half a pixel.
    const uint32_t n = lineWidth - 1;
    const int64_t inset = n >> 1;
    const int64_t shrink = n & ~uint32_t{1};
    StrokePath path;
    path.x = rect.left / scale - int64_t{monitor.x} + inset;
    path.y = rect.top / scale - int64_t{monitor.y} + inset;
    path.width = int64_t{rect.width / static_cast<uint32_t>(scale)} - shrink;
    path.height = int64_t{rect.height / static_cast<uint32_t>(scale)} - shrink;
    return path;
}

uint32_t lineWidthFor(double width) {
    const double whole = std::trunc(std::fabs(width));
    if (!(whole >= 1)) // also catches NaN
        return 1;
    if (whole >= std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    return static_cast<uint32_t>(whole);
}
