#include "wayland/connection.h"

#include "diagnostics.h"

#include "wayland/protocols.h"
#include "wayland/socket_path.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <poll.h>
#include <string_view>

namespace rectoverlay {

namespace {

void onDone(void* data, wl_callback*, uint32_t) {
    *static_cast<bool*>(data) = true;
}
const wl_callback_listener doneListener{onDone};

// The connection's source: GLib's part, then the connection it reads.
struct Watch {
    GSource source;
    Connection* connection;
};

} // namespace

const wl_registry_listener Connection::registryListener{onGlobal, onGlobalRemove};
const wl_callback_listener Connection::answerListener{onAnswer};

Connection::~Connection() {
    stopWatching();
    asked.reset();
    // The globals go before the registry they came from, and then their end goes out, since
    // nothing reads the connection any more.
    bound = Globals{};
    wlRegistry.reset();
    if (wlDisplay && !state.gone)
        wl_display_flush(wlDisplay.get());
}

Reach Connection::open(OutputWatcher& outputs) {
    watcher = &outputs;
    // libwayland's own complaints, one line each, with the program's name first as every
    // diagnostic of the program.
    wl_log_set_handler_client(reportLibraryMessage);
    // Where libwayland would refuse the connection and say so, no compositor is reachable, as
    // for GDK, which does not try Wayland without a runtime directory.
    if (!getenv("WAYLAND_SOCKET") &&
        !waylandSocketPath(getenv("XDG_RUNTIME_DIR"), getenv("WAYLAND_DISPLAY")))
        return Reach::none;
    wlDisplay.reset(wl_display_connect(nullptr));
    if (!wlDisplay)
        return Reach::none;
    switch (readGlobals()) {
    case Answer::came:
        break;
    case Answer::none:
        return Reach::silent;
    case Answer::failed:
        return Reach::none;
    }
    if (!bound.layerShell || !bound.compositor || !bound.shm)
        return Reach::noLayerShell;
    return Reach::layerShell;
}

Connection::Answer Connection::readGlobals() {
    wlRegistry = adopt(wl_display_get_registry(wlDisplay.get()));
    if (!wlRegistry || wl_registry_add_listener(wlRegistry.get(), &registryListener, this) != 0)
        return Answer::failed;
    // The first answer brings the globals; the second what the outputs bound then say of
    // themselves. Both within the one limit, so that a silent compositor holds nothing up longer.
    const auto deadline = Clock::now() + answerLimit;
    const Answer globals = roundTrip(deadline);
    return globals == Answer::came && bound.layerShell ? roundTrip(deadline) : globals;
}

Connection::Answer Connection::roundTrip(Clock::time_point deadline) {
    wl_display* display = wlDisplay.get();
    WaylandObject<wl_callback> callback = adopt(wl_display_sync(display));
    bool done = false;
    if (!callback || wl_callback_add_listener(callback.get(), &doneListener, &done) != 0)
        return Answer::failed;
    while (!done) {
        while (wl_display_prepare_read(display) != 0)
            if (wl_display_dispatch_pending(display) < 0)
                return Answer::failed;
        if (done) {
            wl_display_cancel_read(display);
            break;
        }
        wl_display_flush(display);
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd readable{wl_display_get_fd(display), POLLIN, 0};
        if (left.count() <= 0 || ::poll(&readable, 1, int(left.count())) <= 0) {
            wl_display_cancel_read(display);
            return Answer::none;
        }
        if (wl_display_read_events(display) != 0 || wl_display_dispatch_pending(display) < 0)
            return Answer::failed;
    }
    return Answer::came;
}

void Connection::onGlobal(void* data, wl_registry*, uint32_t name, const char* interface,
                          uint32_t version) {
    static_cast<Connection*>(data)->bindGlobal(name, interface, version);
}

void Connection::bindGlobal(uint32_t name, const char* interface, uint32_t version) {
    const std::string_view kind = interface;
    if (kind == wl_compositor_interface.name) {
        bound.compositorVersion = std::min(version, 4u);
        bound.compositor = bind<wl_compositor>(name, wl_compositor_interface, version, 4);
    } else if (kind == wl_shm_interface.name) {
        bound.shm = bind<wl_shm>(name, wl_shm_interface, version, 1);
    } else if (kind == zwlr_layer_shell_v1_interface.name) {
        bound.layerShell =
            bind<zwlr_layer_shell_v1>(name, zwlr_layer_shell_v1_interface, version, 4);
    } else if (kind == zxdg_output_manager_v1_interface.name) {
        bound.xdgOutputs =
            bind<zxdg_output_manager_v1>(name, zxdg_output_manager_v1_interface, version, 3);
        watcher->xdgOutputsBound();
    } else if (kind == wp_viewporter_interface.name) {
        bound.viewporter = bind<wp_viewporter>(name, wp_viewporter_interface, version, 1);
    } else if (kind == wp_fractional_scale_manager_v1_interface.name) {
        bound.fractionalScales = bind<wp_fractional_scale_manager_v1>(
            name, wp_fractional_scale_manager_v1_interface, version, 1);
    } else if (kind == wl_output_interface.name) {
        watcher->outputAdded(name, version);
    }
}

void Connection::onGlobalRemove(void* data, wl_registry*, uint32_t name) {
    static_cast<Connection*>(data)->watcher->globalRemoved(name);
}

void Connection::flush() {
    wl_display_flush(wlDisplay.get());
}

void Connection::awaitAnswer(std::function<void(bool)> whenAnswered) {
    answered = std::move(whenAnswered);
    answers = 0;
    askAgain();
}

void Connection::askAgain() {
    asked = adopt(wl_display_sync(wlDisplay.get()));
    wl_callback_add_listener(asked.get(), &answerListener, this);
}

void Connection::onAnswer(void* data, wl_callback*, uint32_t) {
    auto* connection = static_cast<Connection*>(data);
    connection->asked.reset();
    const Globals& globals = connection->bound;
    const bool layerShell = globals.layerShell && globals.compositor && globals.shm;
    // As at the start: the first answer brings the globals, the second what the outputs bound
    // then say of themselves.
    if (++connection->answers == 1 && layerShell) {
        connection->askAgain();
        return;
    }
    connection->answered(layerShell);
}

// ---- the loop ----

void Connection::watch(std::function<void()> whenLost) {
    lost = std::move(whenLost);
    static GSourceFuncs funcs{onPrepare, onCheck, onDispatch, nullptr, nullptr, nullptr};
    source.reset(g_source_new(&funcs, sizeof(Watch)));
    reinterpret_cast<Watch*>(source.get())->connection = this;
    poll = {wl_display_get_fd(wlDisplay.get()), G_IO_IN | G_IO_HUP | G_IO_ERR, 0};
    g_source_add_poll(source.get(), &poll);
    g_source_attach(source.get(), nullptr);
}

void Connection::stopWatching() {
    if (reading)
        wl_display_cancel_read(wlDisplay.get());
    reading = false;
    source.reset();
}

gboolean Connection::onPrepare(GSource* source, gint* timeout) {
    return reinterpret_cast<Watch*>(source)->connection->prepareRead(timeout);
}

gboolean Connection::onCheck(GSource* source) {
    return reinterpret_cast<Watch*>(source)->connection->checkRead();
}

gboolean Connection::onDispatch(GSource* source, GSourceFunc, gpointer) {
    return reinterpret_cast<Watch*>(source)->connection->dispatchEvents();
}

bool Connection::prepareRead(gint* timeout) {
    *timeout = -1;
    if (state.gone)
        return false;
    // Events read already, by a round trip or another thread, are dispatched first.
    if (wl_display_prepare_read(wlDisplay.get()) != 0)
        return true;
    reading = true;
    // Requests made since the last iteration go out before the wait; a socket that is full
    // is written again once it can take more.
    const bool flushed = wl_display_flush(wlDisplay.get()) >= 0;
    poll.events = G_IO_IN | G_IO_HUP | G_IO_ERR;
    if (!flushed && errno == EAGAIN)
        poll.events |= G_IO_OUT;
    return false;
}

bool Connection::checkRead() {
    if (!reading)
        return !state.gone;
    reading = false;
    if (poll.revents & G_IO_IN) {
        if (wl_display_read_events(wlDisplay.get()) != 0)
            state.gone = true;
        return true;
    }
    wl_display_cancel_read(wlDisplay.get());
    if (poll.revents & (G_IO_HUP | G_IO_ERR))
        state.gone = true;
    return state.gone || (poll.revents & G_IO_OUT);
}

bool Connection::dispatchEvents() {
    if (!state.gone && wl_display_dispatch_pending(wlDisplay.get()) < 0)
        state.gone = true;
    if (!state.gone && wl_display_get_error(wlDisplay.get()) != 0)
        state.gone = true;
    if (state.gone) {
        lost();
        return G_SOURCE_REMOVE;
    }
    return G_SOURCE_CONTINUE;
}

} // namespace rectoverlay
