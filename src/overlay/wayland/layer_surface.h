// The layer surface itself: its roles on the output that holds the region's centre, its scale,
// its frame pacing and its drawing; the connection, the outputs and the buffers are parts apart.
#pragma once

#include "surface.h"
#include "wayland/buffer_pool.h"
#include "wayland/connection.h"
#include "wayland/output_geometry.h"
#include "wayland/outputs.h"
#include "wayland/wayland_handles.h"

#include <memory>
#include <vector>

namespace rectoverlay {

// The outline under a Wayland compositor with the wlr layer shell, straight on libwayland-client:
// a surface on the overlay layer of the output that holds the region's centre, drawn with cairo
// into shared-memory buffers of the output's size in device pixels and shown 1:1 through a
// viewport, so that nothing is resampled at any scale. GDK is not started on this path. It
// follows the outputs itself, by the monitor rule on their exact scales, which GDK's whole-number
// monitors cannot give, and survives the compositor's going.
class LayerSurface final : public Surface {
  public:
    // Connects to the compositor that WAYLAND_DISPLAY names, as GDK would, and reads its globals
    // and outputs, waiting at most answerLimit for both answers. Null unless it offers the layer
    // shell or took the connection and has not answered yet (silent).
    // The host hears of the compositor's going through markLost, once.
    static std::unique_ptr<LayerSurface> connect(Reach& reach, SurfaceHost& host,
                                                 const Outline& outline);

    // Shows the region on the output that holds its centre, and from then on follows the
    // outputs: the connection is read by a source on the default main context, on whose thread
    // every call and callback happens.
    void show(const Rect& region);
    // For a compositor that was silent: waits for its answer, then shows the latest region as
    // show does, or says that a compositor without a layer shell cannot place the outline.
    void awaitAnswer();

    // Draws the region at the compositor's next frame: a burst of calls between two frames
    // draws once, with the latest region. A region whose centre has left the output is shown
    // on the output that now holds it, on a surface made anew there.
    void redraw(const Rect& region) override;

    // Takes the surface down, or, once the compositor is gone, forgets it without a request.
    ~LayerSurface() override;
    LayerSurface(const LayerSurface&) = delete;
    LayerSurface& operator=(const LayerSurface&) = delete;

  private:
    struct Window; // the surface and its roles on one output

    LayerSurface(SurfaceHost& host, const Outline& outline);
    // Chooses the output again, after the compositor has sent all it had to say about the change.
    void outputsChanged();
    void outputGoing(const Output& output);
    void chooseOutput();
    void createSurface(Output& output, const OutputArea& area);
    void configure(uint32_t serial, uint32_t width, uint32_t height);
    void surfaceClosed();
    void takePreferredScale();
    void frameDone();
    void bufferReleased();
    void draw();

    static void onOutputsSettled(void* data, wl_callback* callback, uint32_t time);
    static void onConfigure(void* data, struct zwlr_layer_surface_v1* surface, uint32_t serial,
                            uint32_t width, uint32_t height);
    static void onClosed(void* data, struct zwlr_layer_surface_v1* surface);
    static void onFrame(void* data, wl_callback* callback, uint32_t time);
    static void onPreferredScale(void* data, struct wp_fractional_scale_v1* scale,
                                 uint32_t preferred);
    static void onEnter(void* data, struct wl_surface* surface, struct wl_output* output);
    static void onLeave(void*, struct wl_surface*, struct wl_output*) {}
    static const wl_callback_listener settledListener;
    static const wl_callback_listener frameListener;
    static const ::zwlr_layer_surface_v1_listener layerListener;
    static const ::wp_fractional_scale_v1_listener fractionalListener;
    static const struct wl_surface_listener surfaceListener;

    SurfaceHost& host;
    const Outline outline;
    // Each part outlives those declared after it, which make their proxies on it or show on it:
    // the members' own ends are the one teardown, on a normal end and a lost compositor alike.
    Connection connection;
    Outputs outputs;
    BufferPool buffers;
    std::unique_ptr<Window> window;
    WaylandObject<wl_callback> settle; // the round trip after a change
    std::vector<PixelBox> shownStroke; // the pixels of the buffer committed last

    Rect region; // the latest region
    bool started = false;
    bool watched = false; // the connection is read by its source
    bool onOutput = true; // false while no output holds the centre
    bool dirty = false;   // a draw waits for the next frame or a free buffer
};

} // namespace rectoverlay
