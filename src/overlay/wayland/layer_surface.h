// The outline under a Wayland compositor with the wlr layer shell, straight on libwayland-client:
// a surface on the overlay layer of the output that holds the region's centre, drawn with cairo
// into shared-memory buffers of the output's size in device pixels and shown 1:1 through a
// viewport, so that nothing is resampled at any scale. GDK is not started on this path. It
// follows the outputs itself, by the core's monitor rule on their exact scales, which GDK's
// whole-number monitors cannot give, and survives the compositor's going.
#pragma once

#include "surface.h"
#include "wayland/output_geometry.h"
#include "wayland/wayland_handles.h"

#include <glib.h>

#include <list>
#include <memory>
#include <vector>

namespace rectoverlay {

class LayerSurface final : public Surface {
  public:
    // What a connection attempt found.
    enum class Reach {
        none,         // no compositor
        silent,       // one that took the connection and did not answer within five seconds
        noLayerShell, // a compositor without the layer shell
        layerShell,
    };
    // How a round trip ended.
    enum class Answer { came, none, failed };

    // Connects to the compositor that WAYLAND_DISPLAY names, as GDK would, and reads its globals
    // and outputs, waiting at most five seconds for both answers. Null unless it offers the layer
    // shell.
    // The host hears of the compositor's going through markLost, once.
    static std::unique_ptr<LayerSurface> connect(Reach& reach, SurfaceHost& host,
                                                 const Outline& outline);

    // Shows the region on the output that holds its centre, and from then on follows the
    // outputs: the connection is read by a source on the default main context, on whose thread
    // every call and callback happens.
    void show(const Rect& region);

    // Draws the region at the compositor's next frame: a burst of calls between two frames
    // draws once, with the latest region. The output is not chosen again.
    void redraw(const Rect& region) override;

    // Takes the surface down, or, once the compositor is gone, forgets it without a request.
    ~LayerSurface() override;
    LayerSurface(const LayerSurface&) = delete;
    LayerSurface& operator=(const LayerSurface&) = delete;

    struct Output;
    struct Window; // the surface and its roles on one output
    struct Buffer;

  private:
    LayerSurface(SurfaceHost& host, const Outline& outline);
    Answer readGlobals();
    void bindOutput(uint32_t name, uint32_t version);
    // The output's place and logical size, from xdg-output where the compositor offers it.
    void watchLogical(Output& output);
    void removeGlobal(uint32_t name);
    OutputArea areaOf(const Output& output) const;
    // Chooses the output again, after the compositor has sent all it had to say about the change.
    void outputsChanged();
    void chooseOutput();
    void createSurface(Output& output, const OutputArea& area);
    void configure(uint32_t serial, uint32_t width, uint32_t height);
    void surfaceClosed();
    void takePreferredScale();
    void frameDone();
    void draw();
    Buffer* freeBuffer();
    void fail();
    // The connection's part in the loop.
    bool prepareRead(gint* timeout);
    bool checkRead();
    bool dispatchEvents();

    static void onGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface,
                         uint32_t version);
    static void onGlobalRemove(void* data, wl_registry* registry, uint32_t name);
    static void onOutputsSettled(void* data, wl_callback* callback, uint32_t time);
    static void onConfigure(void* data, struct zwlr_layer_surface_v1* surface, uint32_t serial,
                            uint32_t width, uint32_t height);
    static void onClosed(void* data, struct zwlr_layer_surface_v1* surface);
    static void onFrame(void* data, wl_callback* callback, uint32_t time);
    static void onPreferredScale(void* data, struct wp_fractional_scale_v1* scale,
                                 uint32_t preferred);
    static void onEnter(void* data, struct wl_surface* surface, struct wl_output* output);
    static void onLeave(void*, struct wl_surface*, struct wl_output*) {}
    static const wl_registry_listener registryListener;
    static const wl_callback_listener settledListener;
    static const wl_callback_listener frameListener;
    static const ::zwlr_layer_surface_v1_listener layerListener;
    static const ::wp_fractional_scale_v1_listener fractionalListener;
    static const struct wl_surface_listener surfaceListener;
    static gboolean onPrepare(GSource* source, gint* timeout);
    static gboolean onCheck(GSource* source);
    static gboolean onDispatch(GSource* source, GSourceFunc callback, gpointer data);

    SurfaceHost& host;
    const Outline outline;
    OwnedWlDisplay display;
    WaylandObject<wl_registry> registry;
    WaylandObject<wl_compositor> compositor;
    uint32_t compositorVersion = 0;
    WaylandObject<wl_shm> shm;
    WaylandObject<zwlr_layer_shell_v1> layerShell;
    WaylandObject<zxdg_output_manager_v1> xdgOutputs;
    WaylandObject<wp_viewporter> viewporter;
    WaylandObject<wp_fractional_scale_manager_v1> fractionalScales;
    std::list<Output> outputs;
    std::unique_ptr<Window> window;
    std::vector<std::unique_ptr<Buffer>> buffers;
    std::vector<PixelBox> shownStroke; // the pixels of the buffer committed last
    WaylandObject<wl_callback> settle; // the round trip after a change

    Rect region; // the latest region
    bool started = false;
    bool onOutput = true; // false while no output holds the centre
    bool dirty = false;   // a draw waits for the next frame or a free buffer
    bool gone = false;    // the connection is dead: no more requests
    bool reading = false; // between wl_display_prepare_read and reading or cancelling
    OwnedSource source;
    GPollFD poll{};
};

} // namespace rectoverlay
