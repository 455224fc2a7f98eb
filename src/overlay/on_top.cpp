// Staying above managed windows. The keep-above hint means nothing for an override-redirect
// window, so the overlay follows the stacking of the root's children itself and raises its
// window when a managed window ends up over it. Other override-redirect windows (menus,
// tooltips, other overlays) may lie above it: two programs that each raise themselves over the
// other would take turns for ever.
//
// The root's structure events come on a connection of their own. Each wake-up costs far more
// than the events it reads, and a window manager that takes on a hundred windows sends a few
// events each, one window after the other, for seconds; so once events have come, the
// connection is read again only after a pause, until a read finds none, and the events of a
// pause cost one wake-up. The pause is firstPollMs for the first second of such a burst and
// lastPollMs after it: a window mapped over the outline is met at once after a quiet time and
// soon in a burst, and a storm of windows that lasts costs a few wake-ups a second.
//
// The connection is XCB's, which reports a lost server as a state of the connection, where
// Xlib would call the process-wide handler that ends the process.
#include "rect_overlay.h"

#include "stacking.h"

#include <gdk/gdkx.h>

#include <glib-unix.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace {

constexpr guint firstPollMs = 40;
constexpr guint lastPollMs = 320;
constexpr gint64 burstMicroseconds = 1000000;

struct FreeDeleter {
    void operator()(void* p) const { free(p); }
};

} // namespace

void RectOverlay::XcbDisconnect::operator()(xcb_connection_t* connection) const {
    xcb_disconnect(connection);
}

void RectOverlay::watchStacking() {
    stackingConnection.reset(
        xcb_connect(DisplayString(GDK_DISPLAY_XDISPLAY(gdk_display_get_default())), nullptr));
    if (xcb_connection_has_error(stackingConnection.get())) {
        stackingConnection.reset();
        return;
    }
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(stackingConnection.get(), GDK_ROOT_WINDOW(), XCB_CW_EVENT_MASK,
                                 &mask);
    listStacking();
    stackingSource = g_unix_fd_add(xcb_get_file_descriptor(stackingConnection.get()), G_IO_IN,
                                   onStackingReadable, this);
}

void RectOverlay::listStacking() {
    if (!stackingConnection)
        return;
    // Asked on the connection that brings the events, after they are selected, so that no
    // change falls between the list and the first event.
    xcb_connection_t* c = stackingConnection.get();
    std::unique_ptr<xcb_query_tree_reply_t, FreeDeleter> tree{
        xcb_query_tree_reply(c, xcb_query_tree(c, GDK_ROOT_WINDOW()), nullptr)};
    std::vector<WindowId> children;
    if (tree) {
        const xcb_window_t* list = xcb_query_tree_children(tree.get());
        children.assign(list, list + xcb_query_tree_children_length(tree.get()));
    }
    stacking = std::make_unique<StackingOrder>(GDK_WINDOW_XID(window), children, framing(children));
    // Events that came with the reply wait in XCB's queue, where no wait on the socket sees
    // them.
    readStacking();
}

std::vector<WindowId> RectOverlay::framing(const std::vector<WindowId>& children) {
    // A frame is known by the client inside it, a window with WM_STATE, which its window
    // manager sets on every window it manages. Each step asks about all the windows at once:
    // two round trips, however many windows there are.
    xcb_connection_t* c = stackingConnection.get();
    std::unique_ptr<xcb_intern_atom_reply_t, FreeDeleter> wmState{xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, sizeof "WM_STATE" - 1, "WM_STATE"), nullptr)};
    if (!wmState)
        return {};
    std::vector<xcb_query_tree_cookie_t> trees;
    for (const WindowId child : children)
        trees.push_back(xcb_query_tree(c, child));
    std::vector<std::pair<WindowId, xcb_get_property_cookie_t>> states;
    for (size_t i = 0; i < children.size(); ++i) {
        std::unique_ptr<xcb_query_tree_reply_t, FreeDeleter> tree{
            xcb_query_tree_reply(c, trees[i], nullptr)};
        if (!tree)
            continue;
        const xcb_window_t* inside = xcb_query_tree_children(tree.get());
        for (int k = 0; k < xcb_query_tree_children_length(tree.get()); ++k)
            states.emplace_back(children[i], xcb_get_property(c, 0, inside[k], wmState->atom,
                                                              XCB_GET_PROPERTY_TYPE_ANY, 0, 0));
    }
    std::vector<WindowId> frames;
    for (const auto& [frame, cookie] : states) {
        std::unique_ptr<xcb_get_property_reply_t, FreeDeleter> state{
            xcb_get_property_reply(c, cookie, nullptr)};
        if (state && state->type != XCB_NONE && (frames.empty() || frames.back() != frame))
            frames.push_back(frame);
    }
    return frames;
}

void RectOverlay::stopWatchingStacking() {
    if (stackingSource)
        g_source_remove(stackingSource);
    stackingSource = 0;
    stacking.reset();
    stackingConnection.reset();
}

bool RectOverlay::readStacking() {
    bool any = false;
    while (xcb_generic_event_t* event = xcb_poll_for_event(stackingConnection.get())) {
        std::unique_ptr<xcb_generic_event_t, FreeDeleter> owned{event};
        followStacking(event);
        any = true;
    }
    raiseIfCovered();
    return any;
}

void RectOverlay::followStacking(const void* generic) {
    const auto* event = static_cast<const xcb_generic_event_t*>(generic);
    switch (event->response_type & 0x7f) {
    case XCB_CREATE_NOTIFY: {
        const auto* e = static_cast<const xcb_create_notify_event_t*>(generic);
        stacking->created(e->window, e->override_redirect);
        break;
    }
    case XCB_DESTROY_NOTIFY:
        stacking->destroyed(static_cast<const xcb_destroy_notify_event_t*>(generic)->window);
        break;
    case XCB_UNMAP_NOTIFY:
        stacking->unmapped(static_cast<const xcb_unmap_notify_event_t*>(generic)->window);
        break;
    case XCB_MAP_NOTIFY: {
        const auto* e = static_cast<const xcb_map_notify_event_t*>(generic);
        stacking->mapped(e->window, e->override_redirect);
        break;
    }
    case XCB_CONFIGURE_NOTIFY: {
        const auto* e = static_cast<const xcb_configure_notify_event_t*>(generic);
        stacking->configured(e->window, e->above_sibling, e->override_redirect);
        break;
    }
    case XCB_CIRCULATE_NOTIFY: {
        const auto* e = static_cast<const xcb_circulate_notify_event_t*>(generic);
        stacking->circulated(e->window, e->place == XCB_PLACE_ON_TOP);
        break;
    }
    case XCB_REPARENT_NOTIFY: {
        const auto* e = static_cast<const xcb_reparent_notify_event_t*>(generic);
        stacking->reparented(e->window, e->parent, e->parent == e->event, e->override_redirect);
        break;
    }
    default: // gravity: a move, no restack; errors of requests never made
        break;
    }
}

void RectOverlay::raiseIfCovered() {
    if (!stacking->covered() || !gdk_window_is_visible(window))
        return;
    gdk_window_raise(window);
    stacking->raiseOwn();
}

gboolean RectOverlay::onStackingReadable(gint, GIOCondition, gpointer data) {
    auto* overlay = static_cast<RectOverlay*>(data);
    if (xcb_connection_has_error(overlay->stackingConnection.get())) {
        overlay->stackingSource = 0;
        return G_SOURCE_REMOVE; // the server is gone; GDK's connection tells the overlay
    }
    overlay->readStacking();
    overlay->burstStart = g_get_monotonic_time();
    overlay->stackingSource = g_timeout_add(firstPollMs, onStackingPoll, overlay);
    return G_SOURCE_REMOVE;
}

gboolean RectOverlay::onStackingPoll(gpointer data) {
    auto* overlay = static_cast<RectOverlay*>(data);
    if (xcb_connection_has_error(overlay->stackingConnection.get())) {
        overlay->stackingSource = 0;
        return G_SOURCE_REMOVE;
    }
    if (overlay->readStacking()) {
        const bool lasting = g_get_monotonic_time() - overlay->burstStart > burstMicroseconds;
        overlay->stackingSource =
            g_timeout_add(lasting ? lastPollMs : firstPollMs, onStackingPoll, overlay);
        return G_SOURCE_REMOVE;
    }
    // Quiet again, and XCB's queue empty: wait on the socket for the next event.
    overlay->stackingSource =
        g_unix_fd_add(xcb_get_file_descriptor(overlay->stackingConnection.get()), G_IO_IN,
                      onStackingReadable, overlay);
    return G_SOURCE_REMOVE;
}
