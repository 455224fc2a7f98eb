#include "kwin_session.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

using namespace std::chrono_literals;

// Started under load, KWin and its clients may take seconds.
constexpr auto generous = 30s;

// KWin paints no wallpaper of its own: the output is black where no surface lies.
constexpr uint32_t bareOutput = 0x000000;

int devicePixels(int logical, double scale) {
    return int(std::lround(logical * scale));
}

} // namespace

KwinSession::KwinSession(int width, int height, double scale)
    : host(bareServer, {{0, 0, devicePixels(width, scale), devicePixels(height, scale)}}) {
    for (const char* sub : {"run", "home"}) {
        fs::create_directory(path(sub));
        fs::permissions(path(sub), fs::perms::owner_all, fs::perm_options::replace);
    }
    // The installed kwin_wayland carries a file capability (to raise its resource limits), which
    // an unprivileged container refuses to exec; a copy has none.
    fs::copy_file("/usr/bin/kwin_wayland", path("kwin_wayland"));

    busAddress = "unix:path=" + path("run/bus");
    bus = std::make_unique<Process>(std::vector<std::string>{"/usr/bin/dbus-daemon", "--session",
                                                             "--nofork", "--nopidfile",
                                                             "--address=" + busAddress},
                                    std::vector<std::string>{});
    if (!waitFor([&] { return fs::exists(path("run/bus")); }, generous))
        throw std::runtime_error("the session bus did not start: " + bus->err());

    // QPainter: KWin's OpenGL scene needs pixmaps bound to EGL images, which the dummy driver's
    // software GL does not give.
    std::ostringstream scaleText;
    scaleText << scale;
    compositor = std::make_unique<Process>(
        std::vector<std::string>{path("kwin_wayland"), "--x11-display", host.display(), "--socket",
                                 "wayland-kwin", "--width", std::to_string(width), "--height",
                                 std::to_string(height), "--scale", scaleText.str(),
                                 "--no-lockscreen", "--no-global-shortcuts", "--no-kactivities"},
        std::vector<std::string>{"HOME=" + path("home"), "XDG_RUNTIME_DIR=" + path("run"),
                                 "DBUS_SESSION_BUS_ADDRESS=" + busAddress, "KWIN_COMPOSE=Q"});
    // The output's window covers the X screen once KWin has painted it.
    const int cx = devicePixels(width, scale) / 2, cy = devicePixels(height, scale) / 2;
    if (!waitFor(
            [&] {
                return fs::exists(path("run/wayland-kwin")) &&
                       grab(cx, cy, 1, 1).pixel(cx, cy) == bareOutput;
            },
            generous))
        throw std::runtime_error("KWin did not start: " + compositor->err());
}

KwinSession::~KwinSession() {
    for (Process* p : {compositor.get(), bus.get()})
        if (p) {
            p->signal(SIGTERM);
            p->wait(generous);
        }
}

std::vector<std::string> KwinSession::command(const std::vector<std::string>& argv) const {
    std::vector<std::string> line{"/usr/bin/env",
                                  "-u",
                                  "DISPLAY",
                                  "HOME=" + path("home"),
                                  "XDG_RUNTIME_DIR=" + path("run"),
                                  "DBUS_SESSION_BUS_ADDRESS=" + busAddress,
                                  "WAYLAND_DISPLAY=wayland-kwin"};
    line.insert(line.end(), argv.begin(), argv.end());
    return line;
}

Screenshot KwinSession::grab(int x, int y, int width, int height) const {
    XImage* image = XGetImage(host.x(), DefaultRootWindow(host.x()), x, y, unsigned(width),
                              unsigned(height), AllPlanes, ZPixmap);
    if (!image)
        return {};
    Screenshot shot(x, y, width, height);
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column)
            shot.pixels[size_t(row) * size_t(width) + size_t(column)] =
                uint32_t(XGetPixel(image, column, row) & 0xffffff);
    XDestroyImage(image);
    return shot;
}
