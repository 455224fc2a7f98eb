// The connection to the compositor: the display, its registry and globals, the source that reads
// it on the main context, the round trip with a deadline, and what a connection attempt found.
#pragma once

#include "wayland/wayland_handles.h"

#include <glib.h>

#include <chrono>
#include <cstdint>
#include <functional>

namespace rectoverlay {

// What a connection attempt found.
enum class Reach {
    none,         // no compositor
    silent,       // one that took the connection and did not answer within answerLimit
    noLayerShell, // a compositor without the layer shell
    layerShell,
};

// What the connection tells of the outputs among its globals, as they come and go.
class OutputWatcher {
  public:
    virtual void outputAdded(uint32_t name, uint32_t version) = 0;
    // Any global's removal: the watcher knows which names are its outputs.
    virtual void globalRemoved(uint32_t name) = 0;
    // xdg-output's manager is bound, after outputs perhaps.
    virtual void xdgOutputsBound() = 0;

  protected:
    ~OutputWatcher() = default;
};

// The globals bound besides the outputs, each at the lower of the offered version and the known.
struct Globals {
    WaylandObject<wl_compositor> compositor;
    uint32_t compositorVersion = 0;
    WaylandObject<wl_shm> shm;
    WaylandObject<zwlr_layer_shell_v1> layerShell;
    WaylandObject<zxdg_output_manager_v1> xdgOutputs;
    WaylandObject<wp_viewporter> viewporter;
    WaylandObject<wp_fractional_scale_manager_v1> fractionalScales;
};

class Connection {
  public:
    Connection() = default;
    // Sends what is left to send while the compositor is there, then hangs up. Every proxy made
    // on the connection must be gone before.
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Connects to the compositor that WAYLAND_DISPLAY names, as GDK would, and reads its globals
    // and what its outputs say of themselves, waiting at most answerLimit for both answers.
    // The outputs are told to the watcher from then on.
    Reach open(OutputWatcher& watcher);

    // From here on the connection is read by a source on the default main context, on whose
    // thread every later call and callback happens; lost is called once should the compositor go.
    void watch(std::function<void()> lost);
    // Stops reading: nothing more is dispatched.
    void stopWatching();
    // After an open that found the compositor silent, and once watched: asks again, without a
    // deadline, and calls answered once the compositor has told its globals and what its outputs
    // say of themselves, with whether it offers the layer shell.
    void awaitAnswer(std::function<void(bool layerShell)> answered);

    // A handle for a proxy made on this connection.
    template <class T> WaylandObject<T> adopt(T* proxy) const {
        return WaylandObject<T>{proxy, ProxyDeleter{&state}};
    }

    // The global, bound at the lower of the offered version and the one the code knows.
    template <class T>
    WaylandObject<T> bind(uint32_t name, const wl_interface& interface, uint32_t offered,
                          uint32_t known) const {
        return adopt(static_cast<T*>(wl_registry_bind(wlRegistry.get(), name, &interface,
                                                      offered < known ? offered : known)));
    }

    wl_display* display() const { return wlDisplay.get(); }
    wl_registry* registry() const { return wlRegistry.get(); }
    const Globals& globals() const { return bound; }
    bool gone() const { return state.gone; }
    void flush();

  private:
    enum class Answer { came, none, failed };
    using Clock = std::chrono::steady_clock;
    Answer readGlobals();
    // wl_display_roundtrip, giving up at the deadline.
    Answer roundTrip(Clock::time_point deadline);
    void bindGlobal(uint32_t name, const char* interface, uint32_t version);
    // The connection's part in the loop.
    bool prepareRead(gint* timeout);
    bool checkRead();
    bool dispatchEvents();
    void askAgain();
    static void onAnswer(void* data, wl_callback* callback, uint32_t time);
    static const wl_callback_listener answerListener;

    static void onGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface,
                         uint32_t version);
    static void onGlobalRemove(void* data, wl_registry* registry, uint32_t name);
    static const wl_registry_listener registryListener;
    static gboolean onPrepare(GSource* source, gint* timeout);
    static gboolean onCheck(GSource* source);
    static gboolean onDispatch(GSource* source, GSourceFunc callback, gpointer data);

    // Declared first, so that it outlives every handle that reads it.
    ConnectionState state;
    OwnedWlDisplay wlDisplay;
    WaylandObject<wl_registry> wlRegistry;
    Globals bound;
    OutputWatcher* watcher = nullptr;
    std::function<void()> lost;
    WaylandObject<wl_callback> asked; // the round trip awaitAnswer waits for
    int answers = 0;                  // the round trips it has had answered
    std::function<void(bool)> answered;
    OwnedSource source;
    GPollFD poll{};
    bool reading = false; // between wl_display_prepare_read and reading or cancelling
};

} // namespace rectoverlay
