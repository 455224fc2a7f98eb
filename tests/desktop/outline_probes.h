// The outline's expected pixels, shared by the X11 and the Wayland tests: the same region must
// look the same on either path.
#pragma once

#include "desktop.h"

#include <vector>

struct Probe {
    int x, y;
    double coverage; // 1: solid outline, 0.5: half-covered edge, 0: the desktop shows through
};

// Whether a pixel shows the outline at the probe's coverage over the colour below. cairo's
// rasteriser samples a pixel on a grid, so a half-covered edge comes out a few percent either
// side of one half.
inline bool shows(uint32_t pixel, const Probe& p, uint32_t below = backdrop) {
    const bool edge = p.coverage > 0 && p.coverage < 1;
    return near(pixel, outlineOver(below, p.coverage), edge ? 12 : 4);
}

// Whether the screen shows every probe over the colour below.
inline bool shows(const Desktop& desktop, const std::vector<Probe>& probes,
                  uint32_t below = backdrop) {
    for (const Probe& p : probes)
        if (!shows(desktop.pixel(p.x, p.y), p, below))
            return false;
    return true;
}

// Region 100,50 200x100 at scale 1, moved right by dx: the path 101,51,198,98 stroked 3 wide
// covers 99.5..102.5 across the left edge, 297.5..300.5 across the right, and likewise at top and
// bottom.
inline std::vector<Probe> scaleOneProbes(int dx) {
    return {{98 + dx, 100, 0},    {99 + dx, 100, 0.5},  {100 + dx, 100, 1},   {101 + dx, 100, 1},
            {102 + dx, 100, 0.5}, {103 + dx, 100, 0},   {200 + dx, 100, 0},   {297 + dx, 100, 0.5},
            {298 + dx, 100, 1},   {300 + dx, 100, 0.5}, {301 + dx, 100, 0},   {200 + dx, 48, 0},
            {200 + dx, 49, 0.5},  {200 + dx, 50, 1},    {200 + dx, 52, 0.5},  {200 + dx, 53, 0},
            {200 + dx, 147, 0.5}, {200 + dx, 149, 1},   {200 + dx, 150, 0.5}, {200 + dx, 151, 0},
            {1000 + dx, 700, 0}};
}

// The same region at scale 2, moved right by dx: the path is 51,26,98,48 logical and the stroke
// 6 device pixels wide, its edges on whole device pixels, so no pixel is partly covered.
inline std::vector<Probe> scaleTwoProbes(int dx) {
    std::vector<Probe> probes{
        {98, 100, 0},  {99, 100, 1},  {104, 100, 1}, {105, 100, 0}, {200, 100, 0}, {294, 100, 0},
        {295, 100, 1}, {300, 100, 1}, {301, 100, 0}, {200, 48, 0},  {200, 49, 1},  {200, 54, 1},
        {200, 55, 0},  {200, 145, 1}, {200, 150, 1}, {200, 151, 0}, {1500, 900, 0}};
    for (Probe& p : probes)
        p.x += dx;
    return probes;
}
