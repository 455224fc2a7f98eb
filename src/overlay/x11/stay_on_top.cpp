// Staying above managed windows. The keep-above hint means nothing for an override-redirect
// window, so the overlay follows the stacking of the root's children itself and raises its
// window when a managed window ends up over it: one that is not override-redirect, or a frame
// that holds a client, whatever its flag (i3's frames are override-redirect). Other
// override-redirect windows (menus, tooltips, other overlays) may lie above it between paints:
// two programs that each raise themselves over the other would take turns for ever.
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
#include "x11/stay_on_top.h"

#include <gdk/gdkx.h>

#include <glib-unix.h>

#include <utility>
#include <vector>

namespace rectoverlay {

namespace {

constexpr guint firstPollMs = 40;
constexpr guint lastPollMs = 320;
constexpr gint64 burstMicroseconds = 1000000;

} // namespace

StayOnTop::StayOnTop(GdkWindow* window) : window(window) {
    connection.reset(
        xcb_connect(DisplayString(GDK_DISPLAY_XDISPLAY(gdk_display_get_default())), nullptr));
    if (xcb_connection_has_error(connection.get())) {
        connection.reset();
        return;
    }
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection.get(), GDK_ROOT_WINDOW(), XCB_CW_EVENT_MASK, &mask);
    list();
    source.reset(g_unix_fd_add(xcb_get_file_descriptor(connection.get()), G_IO_IN,
                               onStackingReadable, this));
}

void StayOnTop::follow(GdkWindow* replacement) {
    window = replacement;
    list();
}

void StayOnTop::list() {
    if (!connection)
        return;
    // Asked on the connection that brings the events, after they are selected, so that no
    // change falls between the list and the first event.
    xcb_connection_t* c = connection.get();
    OwnedReply<xcb_query_tree_reply_t> tree{
        xcb_query_tree_reply(c, xcb_query_tree(c, GDK_ROOT_WINDOW()), nullptr)};
    std::vector<WindowId> children;
    if (tree) {
        const xcb_window_t* list = xcb_query_tree_children(tree.get());
        children.assign(list, list + xcb_query_tree_children_length(tree.get()));
    }
    stacking = std::make_unique<StackingOrder>(GDK_WINDOW_XID(window), children, framing(children));
    // Events that came with the reply wait in XCB's queue, where no wait on the socket sees
    // them.
    read();
}

std::vector<WindowId> StayOnTop::framing(const std::vector<WindowId>& children) {
    // A frame is known by the client inside it, a window with WM_STATE, which its window
    // manager sets on every window it manages. Each step asks about all the windows at once:
    // two round trips, however many windows there are.
    xcb_connection_t* c = connection.get();
    OwnedReply<xcb_intern_atom_reply_t> wmState{xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, sizeof "WM_STATE" - 1, "WM_STATE"), nullptr)};
    if (!wmState)
        return {};
    std::vector<xcb_query_tree_cookie_t> trees;
    for (const WindowId child : children)
        trees.push_back(xcb_query_tree(c, xcb_window_t(child)));
    std::vector<std::pair<WindowId, xcb_get_property_cookie_t>> states;
    for (size_t i = 0; i < children.size(); ++i) {
        OwnedReply<xcb_query_tree_reply_t> tree{xcb_query_tree_reply(c, trees[i], nullptr)};
        if (!tree)
            continue;
        const xcb_window_t* inside = xcb_query_tree_children(tree.get());
        for (int k = 0; k < xcb_query_tree_children_length(tree.get()); ++k)
            states.emplace_back(children[i], xcb_get_property(c, 0, inside[k], wmState->atom,
                                                              XCB_GET_PROPERTY_TYPE_ANY, 0, 0));
    }
    std::vector<WindowId> frames;
    for (const auto& [frame, cookie] : states) {
        OwnedReply<xcb_get_property_reply_t> state{xcb_get_property_reply(c, cookie, nullptr)};
        if (state && state->type != XCB_NONE && (frames.empty() || frames.back() != frame))
            frames.push_back(frame);
    }
    return frames;
}

bool StayOnTop::read() {
    bool any = false;
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection.get())) {
        OwnedReply<xcb_generic_event_t> owned{event};
        take(event);
        any = true;
    }
    raiseIfCovered();
    return any;
}

void StayOnTop::take(const xcb_generic_event_t* event) {
    switch (event->response_type & 0x7f) {
    case XCB_CREATE_NOTIFY: {
        const auto* e = reinterpret_cast<const xcb_create_notify_event_t*>(event);
        stacking->created(e->window, e->override_redirect);
        break;
    }
    case XCB_DESTROY_NOTIFY:
        stacking->destroyed(reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window);
        break;
    case XCB_UNMAP_NOTIFY:
        stacking->unmapped(reinterpret_cast<const xcb_unmap_notify_event_t*>(event)->window);
        break;
    case XCB_MAP_NOTIFY: {
        const auto* e = reinterpret_cast<const xcb_map_notify_event_t*>(event);
        stacking->mapped(e->window, e->override_redirect);
        break;
    }
    case XCB_CONFIGURE_NOTIFY: {
        const auto* e = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
        stacking->configured(e->window, e->above_sibling, e->override_redirect);
        break;
    }
    case XCB_CIRCULATE_NOTIFY: {
        const auto* e = reinterpret_cast<const xcb_circulate_notify_event_t*>(event);
        stacking->circulated(e->window, e->place == XCB_PLACE_ON_TOP);
        break;
    }
    case XCB_REPARENT_NOTIFY: {
        const auto* e = reinterpret_cast<const xcb_reparent_notify_event_t*>(event);
        stacking->reparented(e->window, e->parent, e->parent == e->event, e->override_redirect);
        break;
    }
    default: // gravity: a move, no restack; errors of requests never made
        break;
    }
}

void StayOnTop::raiseIfCovered() {
    if (!stacking->covered() || !gdk_window_is_visible(window))
        return;
    gdk_window_raise(window);
    stacking->raiseOwn();
}

gboolean StayOnTop::onStackingReadable(gint, GIOCondition, gpointer data) {
    auto* self = static_cast<StayOnTop*>(data);
    self->source.release();
    if (xcb_connection_has_error(self->connection.get()))
        return G_SOURCE_REMOVE; // the server is gone; GDK's connection tells the overlay
    self->read();
    self->burstStart = g_get_monotonic_time();
    self->source.reset(g_timeout_add(firstPollMs, onStackingPoll, self));
    return G_SOURCE_REMOVE;
}

gboolean StayOnTop::onStackingPoll(gpointer data) {
    auto* self = static_cast<StayOnTop*>(data);
    self->source.release();
    if (xcb_connection_has_error(self->connection.get()))
        return G_SOURCE_REMOVE;
    if (self->read()) {
        const bool lasting = g_get_monotonic_time() - self->burstStart > burstMicroseconds;
        self->source.reset(g_timeout_add(lasting ? lastPollMs : firstPollMs, onStackingPoll, self));
        return G_SOURCE_REMOVE;
    }
    // Quiet again, and XCB's queue empty: wait on the socket for the next event.
    self->source.reset(g_unix_fd_add(xcb_get_file_descriptor(self->connection.get()), G_IO_IN,
                                     onStackingReadable, self));
    return G_SOURCE_REMOVE;
}

} // namespace rectoverlay
