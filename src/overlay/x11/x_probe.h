// Whether the X server that DISPLAY names answers at all, asked before GDK connects to it: Xlib
// waits for the answer to its connection set-up for as long as the server keeps the connection
// open, and nothing can cut that wait short.
#pragma once

namespace rectoverlay {

enum class XServer {
    answers,
    silent,  // took the connection, or has not, and has not answered within five seconds
    unknown, // no server takes the connection, or DISPLAY names none that this can reach
};

// One connection of its own, a set-up that the server refuses at once (protocol version 0, so
// that no authorisation is checked and nothing is logged), and the wait for the refusal.
XServer probeXServer();

} // namespace rectoverlay
