// weston, headless with the pixman renderer, which offers no layer shell: one output of its
// own size, and XWayland.
#include "wayland_session.h"

#include <stdexcept>

void WaylandSession::startWeston() {
    waylandDisplay = "wayland-1";
    compositor = std::make_unique<Process>(
        command({"/usr/bin/weston", "--backend=headless-backend.so", "--use-pixman", "--xwayland",
                 "--socket=" + waylandDisplay, "--idle-time=0", "--width=1920", "--height=1080",
                 "--no-config"}),
        std::vector<std::string>{});
    const std::string announced = "xserver listening on display ";
    if (!waitFor([&] { return compositor->err().find(announced) != std::string::npos; },
                 compositorPatience))
        throw std::runtime_error("weston did not start: " + compositor->err());
    const std::string log = compositor->err();
    const size_t at = log.find(announced) + announced.size();
    xDisplay = log.substr(at, log.find('\n', at) - at);
}
