// sway, headless with the pixman renderer: its outputs, a virtual pointer of the tests' own, and
// screenshots with grim.
#include "wayland_session.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

std::string backdropName() {
    char name[8];
    snprintf(name, sizeof name, "#%06x", backdrop);
    return name;
}

// The name of the first entry of the directory that starts with the prefix and is a socket.
std::string socketIn(const std::string& directory, const std::string& prefix) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(directory, error))
        if (entry.is_socket() && entry.path().filename().string().rfind(prefix, 0) == 0)
            return entry.path().filename().string();
    return "";
}

} // namespace

void WaylandSession::startSway(const std::vector<OutputLayout>& outputs) {
    {
        std::ofstream config(path("config"));
        config << "xwayland enable\n"
               << "output * bg " << backdropName() << " solid_color\n"
               << "default_border none\n"
               << "exec echo \"$DISPLAY\" > " << path("x-display") << "\n";
    }
    compositor = std::make_unique<Process>(
        command({"/usr/bin/sway", "-c", path("config")},
                {"WLR_BACKENDS=headless", "WLR_RENDERER=pixman", "WLR_LIBINPUT_NO_DEVICES=1"}),
        std::vector<std::string>{});
    if (!waitFor(
            [&] {
                waylandDisplay = socketIn(path("run"), "wayland-");
                swaySocket = socketIn(path("run"), "sway-ipc.");
                return !waylandDisplay.empty() && !swaySocket.empty() &&
                       fs::exists(path("x-display"));
            },
            compositorPatience))
        throw std::runtime_error("sway did not start: " + compositor->err());
    swaySocket = path("run") + "/" + swaySocket;
    waitFor([&] {
        std::ifstream in(path("x-display"));
        return std::getline(in, xDisplay) && !xDisplay.empty();
    });
    layOutOutputs(outputs);
    startPointer();
    // The background client paints each output once it has been laid out.
    for (const OutputLayout& o : outputs) {
        const int cx = (o.x + o.width / o.scale / 2) * scale,
                  cy = (o.y + o.height / o.scale / 2) * scale;
        if (!waitFor([&] { return grab(cx, cy, scale, scale).pixel(cx, cy) == backdrop; },
                     compositorPatience))
            throw std::runtime_error("sway did not paint the background");
    }
}

void WaylandSession::layOutOutputs(const std::vector<OutputLayout>& outputs) {
    for (size_t i = 0; i < outputs.size(); ++i) {
        const OutputLayout& o = outputs[i];
        // The headless backend starts with one output; further ones are made here.
        if (i > 0 && !swaymsg({"create_output"}))
            throw std::runtime_error("sway made no output");
        if (!swaymsg({"output", "HEADLESS-" + std::to_string(i + 1), "mode",
                      std::to_string(o.width) + "x" + std::to_string(o.height), "pos",
                      std::to_string(o.x), std::to_string(o.y), "scale", std::to_string(o.scale)}))
            throw std::runtime_error("sway did not set up an output");
        scale = std::max(scale, o.scale);
        layoutWidth = std::max(layoutWidth, o.x + o.width / o.scale);
        layoutHeight = std::max(layoutHeight, o.y + o.height / o.scale);
    }
}

void WaylandSession::startPointer() {
    pointer =
        std::make_unique<Process>(command({WAYLAND_POINTER_BINARY, std::to_string(layoutWidth),
                                           std::to_string(layoutHeight)}),
                                  std::vector<std::string>{});
    if (!waitFor([&] { return pointer->out() == "ready\n"; }, compositorPatience))
        throw std::runtime_error("sway gave no virtual pointer: " + pointer->err());
}

uint32_t Screenshot::pixel(int px, int py) const {
    if (px < x || py < y || px >= x + width || py >= y + height || pixels.empty())
        return 0xffffffff;
    return pixels[size_t(py - y) * size_t(width) + size_t(px - x)];
}

bool WaylandSession::swaymsg(std::vector<std::string> arguments) const {
    arguments.insert(arguments.begin(), "/usr/bin/swaymsg");
    return run(arguments) == 0;
}

Screenshot WaylandSession::grab(int x, int y, int width, int height) const {
    Screenshot shot;
    std::string ppm;
    const std::string area = std::to_string(x / scale) + "," + std::to_string(y / scale) + " " +
                             std::to_string(width / scale) + "x" + std::to_string(height / scale);
    if (run({"/usr/bin/grim", "-t", "ppm", "-s", std::to_string(scale), "-g", area, "-"}, &ppm) !=
        0)
        return shot;
    std::istringstream in(ppm);
    std::string magic;
    int w = 0, h = 0, maximum = 0;
    in >> magic >> w >> h >> maximum;
    in.get();
    const size_t start = size_t(in.tellg());
    if (magic != "P6" || maximum != 255 || ppm.size() < start + size_t(w) * size_t(h) * 3)
        return shot;
    shot.x = x;
    shot.y = y;
    shot.width = w;
    shot.height = h;
    shot.pixels.resize(size_t(w) * size_t(h));
    for (size_t i = 0; i < shot.pixels.size(); ++i) {
        const auto* p = reinterpret_cast<const unsigned char*>(ppm.data() + start + 3 * i);
        shot.pixels[i] = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    }
    return shot;
}

bool WaylandSession::click(int x, int y) {
    pointer->send("click " + std::to_string(x / scale) + " " + std::to_string(y / scale));
    ++clicks;
    std::string expected = "ready\n";
    for (int i = 0; i < clicks; ++i)
        expected += "clicked\n";
    return waitFor([&] { return pointer->out() == expected; }, compositorPatience);
}
