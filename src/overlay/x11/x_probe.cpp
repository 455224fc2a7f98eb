#include "x11/x_probe.h"

#include "diagnostics.h"

#include "handles.h"

#include <xcb/xcb.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace rectoverlay {

namespace {

using Clock = std::chrono::steady_clock;

int millisecondsLeft(Clock::time_point end) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now()).count();
    return left > 0 ? int(left) : 0;
}

// Waits for the events on the socket until the deadline; false when the time ran out.
bool await(int fd, short events, Clock::time_point end) {
    for (;;) {
        pollfd watched{fd, events, 0};
        const int ready = poll(&watched, 1, millisecondsLeft(end));
        if (ready > 0)
            return true;
        if (ready == 0 || errno != EINTR)
            return false;
    }
}

// Connects, sends a set-up that the server refuses at once, and waits for the refusal.
XServer ask(const sockaddr* address, socklen_t length, Clock::time_point end) {
    const OwnedFd connection{
        socket(address->sa_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)};
    const int fd = connection.get();
    if (fd < 0)
        return XServer::unknown;
    while (connect(fd, address, length) != 0) {
        if (errno == EINPROGRESS) {
            int error = 0;
            socklen_t size = sizeof error;
            if (!await(fd, POLLOUT, end))
                return XServer::silent;
            if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0)
                return XServer::unknown;
            break;
        }
        // A local server whose backlog is full takes no connection until it accepts one.
        if (errno != EAGAIN && errno != EINTR)
            return XServer::unknown;
        if (millisecondsLeft(end) == 0)
            return XServer::silent;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Byte order, then protocol version 0.0 and no authorisation, all zero in either order.
    const unsigned char setUp[12] = {'l'};
    if (send(fd, setUp, sizeof setUp, MSG_NOSIGNAL) != ssize_t(sizeof setUp))
        return XServer::unknown;
    // The refusal, or the connection closed: either way the server is there and answers.
    return await(fd, POLLIN, end) ? XServer::answers : XServer::silent;
}

// A local display's socket, abstract or in the file system, as libxcb tries them.
XServer askLocal(int number, Clock::time_point end) {
    const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
    for (const bool abstract : {true, false}) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const size_t start = abstract ? 1 : 0; // a leading NUL names an abstract socket
        path.copy(address.sun_path + start, sizeof address.sun_path - 1 - start);
        const auto length = socklen_t(offsetof(sockaddr_un, sun_path) + start + path.size());
        const XServer answer = ask(reinterpret_cast<sockaddr*>(&address), length, end);
        if (answer != XServer::unknown)
            return answer;
    }
    return XServer::unknown;
}

XServer askRemote(const std::string& host, int number, Clock::time_point end) {
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), std::to_string(6000 + number).c_str(), &hints, &found) != 0)
        return XServer::unknown;
    const Owned<addrinfo, freeaddrinfo> addresses{found};
    XServer answer = XServer::unknown;
    for (const addrinfo* a = addresses.get(); a && answer == XServer::unknown; a = a->ai_next)
        answer = ask(a->ai_addr, a->ai_addrlen, end);
    return answer;
}

} // namespace

XServer probeXServer() {
    const char* name = getenv("DISPLAY");
    char* host = nullptr;
    int number = 0;
    if (!name || !*name || !xcb_parse_display(name, &host, &number, nullptr))
        return XServer::unknown;
    const std::string hostName = host;
    free(host);
    const auto end = Clock::now() + answerLimit;
    if (hostName.empty() || hostName == "unix")
        return askLocal(number, end);
    // Another protocol ("tcp/host") or a launchd path: left to libxcb.
    if (hostName.find('/') != std::string::npos)
        return XServer::unknown;
    return askRemote(hostName, number, end);
}

} // namespace rectoverlay
