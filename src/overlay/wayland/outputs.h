// The compositor's outputs: each wl_output and its xdg-output followed as they come, change and
// go, their areas and exact scales, and the choice of the one that holds the region's centre.
#pragma once

#include "wayland/connection.h"
#include "wayland/output_geometry.h"
#include "wayland/wayland_handles.h"

#include <functional>
#include <list>

namespace rectoverlay {

class Outputs;

struct Output {
    Outputs* owner = nullptr;
    uint32_t name = 0;
    WaylandObject<wl_output> output;
    WaylandObject<zxdg_output_v1> xdgOutput;
    int32_t x = 0, y = 0; // the layout, from xdg-output, or wl_output's geometry
    int32_t logicalWidth = 0, logicalHeight = 0; // from xdg-output
    int32_t modeWidth = 0, modeHeight = 0;       // the current mode, before the transform
    int32_t transform = WL_OUTPUT_TRANSFORM_NORMAL;
    int32_t wholeScale = 1; // wl_output's, for a compositor without xdg-output
    uint32_t preferred = 0; // fractional-scale-v1's scale for a surface on it, in 120ths
    bool closedOn = false;  // the surface on it was closed, and it has not changed since

    // The output's place and logical size, from xdg-output where the compositor offers it, and
    // its scale: fractional-scale-v1's where a surface on it was told one.
    OutputArea area() const;

    static void onGeometry(void* data, wl_output*, int32_t x, int32_t y, int32_t, int32_t, int32_t,
                           const char*, const char*, int32_t transform);
    static void onMode(void* data, wl_output*, uint32_t flags, int32_t width, int32_t height,
                       int32_t);
    static void onDone(void* data, wl_output*);
    static void onScale(void* data, wl_output*, int32_t factor);
    static void onName(void*, wl_output*, const char*) {}
    static void onDescription(void*, wl_output*, const char*) {}
    static void onLogicalPosition(void* data, zxdg_output_v1*, int32_t x, int32_t y);
    static void onLogicalSize(void* data, zxdg_output_v1*, int32_t width, int32_t height);
    static void onXdgDone(void* data, zxdg_output_v1*);
    static void onXdgName(void*, zxdg_output_v1*, const char*) {}
    static void onXdgDescription(void*, zxdg_output_v1*, const char*) {}
    static const wl_output_listener listener;
    static const zxdg_output_v1_listener xdgListener;
};

class Outputs final : public OutputWatcher {
  public:
    // changed is called when an output has told all of a change or has gone; going just before
    // an output goes, while it is still there.
    Outputs(const Connection& connection, std::function<void()> changed,
            std::function<void(const Output&)> going);
    Outputs(const Outputs&) = delete;
    Outputs& operator=(const Outputs&) = delete;

    // The first output, of a size and not closed on, that holds the region's centre, and its
    // area; null when none does.
    Output* choose(const Rect& region, OutputArea& area);

    void changed() { whenChanged(); }

  private:
    void outputAdded(uint32_t name, uint32_t version) override;
    void globalRemoved(uint32_t name) override;
    void xdgOutputsBound() override;
    void watchLogical(Output& output);

    const Connection& connection;
    std::function<void()> whenChanged;
    std::function<void(const Output&)> whenGoing;
    std::list<Output> outputs;
};

} // namespace rectoverlay
