#include "fake_display.h"

#include "desktop.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// What the X server of a display gives a client for its connection set-up, read on a connection
// of its own.
std::string setUpReplyOf(const std::string& display) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = "/tmp/.X11-unix/X" + display.substr(1);
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    std::string reply;
    // Little-endian, protocol 11.0, no authorisation: the desktops' servers ask for none.
    const unsigned char setUp[12] = {'l', 0, 11, 0};
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        write(fd, setUp, sizeof setUp) == ssize_t(sizeof setUp)) {
        char buffer[4096];
        // The header gives the length of the rest in units of four bytes.
        for (size_t want = 8; reply.size() < want;) {
            const ssize_t n = read(fd, buffer, sizeof buffer);
            if (n <= 0)
                break;
            reply.append(buffer, size_t(n));
            if (reply.size() >= 8)
                want = 8 + 4 * (size_t(uint8_t(reply[6])) | size_t(uint8_t(reply[7])) << 8);
        }
    }
    close(fd);
    if (reply.empty() || reply[0] != 1)
        throw std::runtime_error("no set-up reply from " + display);
    return reply;
}

} // namespace

FakeDisplay::FakeDisplay(Kind kind, const Desktop* model)
    : kind(kind), setUpReply(model ? setUpReplyOf(model->display()) : "") {
    // Xlib tries the abstract socket of a display number first; the file system's is never
    // reached while this one takes connections. Numbers past those the desktops pick, spread by
    // process id; a taken one fails to bind.
    const bool x = kind != silentWayland && kind != waylandNonsense;
    for (int attempt = 0; attempt < 100 && listener < 0; ++attempt) {
        const int number = 31000 + int((getpid() * 31L + attempt) % 20000);
        const std::string path =
            x ? "/tmp/.X11-unix/X" + std::to_string(number) : directory.path() + "/wayland-fake";
        if (x && access(("/tmp/.X" + std::to_string(number) + "-lock").c_str(), F_OK) == 0)
            continue;
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const size_t start = x ? 1 : 0; // a leading NUL names an abstract socket
        path.copy(address.sun_path + start, sizeof address.sun_path - 1 - start);
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const socklen_t length = socklen_t(offsetof(sockaddr_un, sun_path) + start + path.size());
        // Connections wait in the backlog, accepted by the kernel, and are never read.
        if (bind(fd, reinterpret_cast<sockaddr*>(&address), length) == 0 && listen(fd, 64) == 0) {
            listener = fd;
            name = x ? ":" + std::to_string(number) : "wayland-fake";
        } else {
            close(fd);
        }
    }
    if (listener < 0)
        throw std::runtime_error("no silent display could be made");
    if (kind == x11StalledAfterOneAnswer || kind == x11LostAfterSetUp || kind == waylandNonsense) {
        if (pipe2(stop, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe failed");
        answerer = std::thread([this] { answer(); });
    }
}

void FakeDisplay::answer() {
    std::vector<int> taken; // kept open, and never read
    for (;;) {
        pollfd ready[2] = {{listener, POLLIN, 0}, {stop[0], POLLIN, 0}};
        if (poll(ready, 2, -1) < 0 && errno != EINTR)
            break;
        if (ready[1].revents)
            break;
        if (!(ready[0].revents & POLLIN))
            continue;
        const int connection = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            continue;
        if (kind == x11LostAfterSetUp) {
            // The client's set-up request, then the reply it expects, then the end.
            char request[64];
            [[maybe_unused]] const ssize_t got = read(connection, request, sizeof request);
            [[maybe_unused]] const ssize_t sent =
                write(connection, setUpReply.data(), setUpReply.size());
            close(connection);
            continue;
        }
        if (kind == waylandNonsense) {
            // An event of wl_display (object 1) with opcode 5, of no arguments: a header of the
            // object, then the size (8) and the opcode, in the host's byte order.
            const uint32_t event[2] = {1, 8u << 16 | 5};
            [[maybe_unused]] const ssize_t sent = write(connection, event, sizeof event);
        } else if (taken.empty()) {
            [[maybe_unused]] const ssize_t sent = write(connection, "", 1);
        }
        taken.push_back(connection);
    }
    for (const int fd : taken)
        close(fd);
}

FakeDisplay::~FakeDisplay() {
    if (answerer.joinable()) {
        [[maybe_unused]] const ssize_t sent = write(stop[1], "", 1);
        answerer.join();
        close(stop[0]);
        close(stop[1]);
    }
    close(listener);
}

std::vector<std::string> FakeDisplay::environment() const {
    if (kind != silentWayland && kind != waylandNonsense)
        return {"DISPLAY=" + name};
    return {"XDG_RUNTIME_DIR=" + directory.path(), "WAYLAND_DISPLAY=" + name};
}
