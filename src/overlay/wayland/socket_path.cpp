/*
 * Builds the compositor's socket path purely from the two strings passed in; it does not check
 * that a socket exists there.
 */
#include "wayland/socket_path.h"

#include <sys/un.h>

namespace rectoverlay {

std::optional<std::string> waylandSocketPath(const char* runtimeDirectory, const char* display) {
    const std::string name = display && *display ? display : "wayland-0";
    std::string path;
    // The fallback above keeps name from being empty, which front() requires.
    if (name.front() == '/') {
        path = name;
    } else {
        if (!runtimeDirectory || runtimeDirectory[0] != '/')
            return std::nullopt;
        path = std::string(runtimeDirectory) + "/" + name;
    }
    if (path.size() + 1 > sizeof(sockaddr_un::sun_path))
        return std::nullopt;
    return path;
}

} // namespace rectoverlay
