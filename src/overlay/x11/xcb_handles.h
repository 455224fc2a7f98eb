// Handles for XCB's connection and the replies and events it hands over.
#pragma once

#include "handles.h"

#include <xcb/xcb.h>

#include <cstdlib>

namespace rectoverlay {

// A reply or an event, which XCB hands over in memory from malloc.
template <typename T> using OwnedReply = Owned<T, free>;
using OwnedXcb = Owned<xcb_connection_t, xcb_disconnect>;

} // namespace rectoverlay
