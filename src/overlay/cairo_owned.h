// cairo objects owned for the length of a call.
#pragma once

#include <cairo.h>

#include <memory>

struct RegionDeleter {
    void operator()(cairo_region_t* region) const { cairo_region_destroy(region); }
};
struct ContextDeleter {
    void operator()(cairo_t* context) const { cairo_destroy(context); }
};

using OwnedRegion = std::unique_ptr<cairo_region_t, RegionDeleter>;
using OwnedContext = std::unique_ptr<cairo_t, ContextDeleter>;
