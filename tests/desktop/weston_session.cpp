// weston, headless with the pixman renderer, which offers no layer shell: one output of its
// own size, and XWayland. Its screen is read with weston-screenshooter, which weston lets any
// client use only with --debug.
#include "wayland_session.h"

#include <cairo.h>

#include <filesystem>
#include <stdexcept>
#include <unistd.h>

namespace fs = std::filesystem;

void WaylandSession::startWeston() {
    waylandDisplay = "wayland-1";
    compositor = std::make_unique<Process>(
        command({"/usr/bin/weston", "--backend=headless-backend.so", "--use-pixman", "--debug",
                 "--xwayland", "--socket=" + waylandDisplay, "--idle-time=0", "--width=1920",
                 "--height=1080", "--no-config"}),
        std::vector<std::string>{});
    const std::string announced = "xserver listening on display ";
    if (!waitFor([&] { return compositor->err().find(announced) != std::string::npos; },
                 compositorPatience))
        throw std::runtime_error("weston did not start: " + compositor->err());
    const std::string log = compositor->err();
    const size_t at = log.find(announced) + announced.size();
    xDisplay = log.substr(at, log.find('\n', at) - at);
    // The desktop shell draws its background after the start and fades the screen in from black:
    // the screen is ready once two reads in a row show the same background.
    Screenshot last;
    if (!waitFor(
            [&] {
                const Screenshot now = grab(900, 500, 40, 40);
                const bool settled =
                    !now.pixels.empty() && now.pixel(920, 520) != 0x000000 && now == last;
                last = now;
                return settled;
            },
            compositorPatience))
        throw std::runtime_error("weston did not show its background: " + compositor->err());
}

Screenshot WaylandSession::grabWithScreenshooter(int x, int y, int width, int height) const {
    // The screenshooter saves a PNG in its working directory, one the session's user may write.
    const std::string shots = path("home/shots");
    fs::create_directories(shots);
    if (chown(shots.c_str(), uid, gid) != 0)
        return {};
    if (run({"/bin/sh", "-c", "cd " + shots + " && exec /usr/bin/weston-screenshooter"}) != 0)
        return {};
    Screenshot shot(x, y, width, height);
    bool read = false;
    for (const auto& entry : fs::directory_iterator(shots)) {
        cairo_surface_t* image = cairo_image_surface_create_from_png(entry.path().c_str());
        if (cairo_surface_status(image) == CAIRO_STATUS_SUCCESS &&
            cairo_image_surface_get_width(image) >= x + width &&
            cairo_image_surface_get_height(image) >= y + height) {
            const unsigned char* data = cairo_image_surface_get_data(image);
            const int stride = cairo_image_surface_get_stride(image);
            for (int row = 0; row < height; ++row)
                for (int column = 0; column < width; ++column)
                    shot.pixels[size_t(row) * size_t(width) + size_t(column)] =
                        reinterpret_cast<const uint32_t*>(data + (y + row) * stride)[x + column] &
                        0xffffff;
            read = true;
        }
        cairo_surface_destroy(image);
        fs::remove(entry.path());
    }
    return read ? shot : Screenshot{};
}
