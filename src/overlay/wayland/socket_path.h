// Where libwayland would look for the compositor's socket, kept free of Wayland so that it can be
// checked without a compositor.
#pragma once

#include <optional>
#include <string>

namespace rectoverlay {

// The socket path libwayland's wl_display_connect(nullptr) connects to, given the values of
// XDG_RUNTIME_DIR and WAYLAND_DISPLAY (null when unset), or none where libwayland would refuse
// and complain on standard error: a relative name with no runtime directory, an empty or relative
// one, or a path that with its terminating NUL does not fit a Unix socket's 108 bytes. An absolute
// WAYLAND_DISPLAY is the path itself; an unset or empty one means "wayland-0".
std::optional<std::string> waylandSocketPath(const char* runtimeDirectory, const char* display);

} // namespace rectoverlay
