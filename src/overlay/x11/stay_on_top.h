// Keeping the overlay's window above managed windows, on an XCB connection of its own that
// follows the stacking of the root's children.
#pragma once

#include "stacking.h"
#include "x11/xcb_handles.h"

#include <gdk/gdk.h>

#include <memory>
#include <vector>

namespace rectoverlay {

class StayOnTop {
  public:
    // Starts following the stacking and raises the window whenever a managed window covers it.
    explicit StayOnTop(GdkWindow* window);

    StayOnTop(const StayOnTop&) = delete;
    StayOnTop& operator=(const StayOnTop&) = delete;

    // Follows the window that replaced the one followed so far.
    void follow(GdkWindow* replacement);

  private:
    // The root's children as the server lists them now, and the events that came with them.
    void list();
    // Those of the children that are window managers' frames, holding a managed client.
    std::vector<WindowId> framing(const std::vector<WindowId>& children);
    // Takes in the root's structure events that have come, then raises the window if a managed
    // one covers it; false when no event had come.
    bool read();
    void take(const xcb_generic_event_t* event);
    void raiseIfCovered();

    static gboolean onStackingReadable(gint fd, GIOCondition condition, gpointer data);
    static gboolean onStackingPoll(gpointer data);

    GdkWindow* window;
    OwnedXcb connection;
    std::unique_ptr<StackingOrder> stacking;
    SourceId source;       // the wait for the next event, or the poll while events come
    gint64 burstStart = 0; // when the events that keep the poll going began
};

} // namespace rectoverlay
