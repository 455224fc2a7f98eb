// sway, headless with the pixman renderer: its outputs, a virtual pointer of the tests' own, and
// screenshots with grim.
#include "wayland_session.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

// Eight bytes hold the "#", six hex digits and the terminating null; the padding keeps leading
// zeros, so 0x12ab becomes "#0012ab".
std::string backdropName() {
    char name[8];
    snprintf(name, sizeof name, "#%06x", backdrop);
    return name;
}

// The name of the first entry of the directory that starts with the prefix, is a socket and is
// not the one given.
std::string socketIn(const std::string& directory, const std::string& prefix,
                     const std::string& other = "") {
    // With the error code, a directory that cannot be opened gives an empty loop instead of an
    // exception, so callers can poll before it exists.
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(directory, error)) {
        const std::string name = entry.path().filename().string();
        // The socket test passes over regular files with the same prefix, such as Wayland's
        // "wayland-0.lock". The other socket may be given as a bare name or as a full path:
        // startNested passes one of each.
        if (entry.is_socket() && name.rfind(prefix, 0) == 0 && name != other &&
            directory + "/" + name != other)
            return name;
    }
    return "";
}

// A stream drops trailing zeros: 2.0 gives "2" and 1.5 gives "1.5", where std::to_string would
// give "2.000000".
std::string scaleName(double scale) {
    std::ostringstream out;
    out << scale;
    return out.str();
}

// The pixels of grim's PPM, the first at x, y; none when it is not one.
Screenshot readPpm(const std::string& ppm, int x, int y) {
    Screenshot shot;
    std::istringstream in(ppm);
    std::string magic;
    int w = 0, h = 0, maximum = 0;
    in >> magic >> w >> h >> maximum;
    // A single whitespace byte ends the header; reading past it leaves the stream at the first
    // byte of pixel data. Skipping whitespace in general could swallow pixels.
    in.get();
    const size_t start = size_t(in.tellg());
    if (magic != "P6" || maximum != 255 || ppm.size() < start + size_t(w) * size_t(h) * 3)
        return shot;
    shot = Screenshot(x, y, w, h);
    for (size_t i = 0; i < shot.pixels.size(); ++i) {
        const auto* p = reinterpret_cast<const unsigned char*>(ppm.data() + start + 3 * i);
        // Red, green and blue pack into the form backdrop has, so the two compare directly: bytes
        // 12 34 56 give 0x123456. Reading them as unsigned keeps values above 127 from turning
        // negative.
        shot.pixels[i] = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    }
    return shot;
}

} // namespace

void WaylandSession::startSway(const std::vector<OutputLayout>& outputs, bool nestedInside) {
    {
        // The inner block closes the stream, so the whole file is on disk before sway reads it.
        std::ofstream config(path("config"));
        config << "xwayland enable\n"
               << "output * bg " << backdropName() << " solid_color\n"
               << "default_border none\n"
               << "for_window [app_id=\"wlroots\"] floating enable\n"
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
    // socketIn returns a bare name; the IPC socket is kept as a full path, while the Wayland
    // display stays a name.
    swaySocket = path("run") + "/" + swaySocket;
    // The shell creates x-display before echo writes to it, so the file can exist and still be
    // empty; this waits for its line.
    waitFor([&] {
        std::ifstream in(path("x-display"));
        return std::getline(in, xDisplay) && !xDisplay.empty();
    });
    // The nested case returns here: the outputs argument goes unused and no pointer is started.
    if (nestedInside) {
        startNested();
        return;
    }
    layOutOutputs(outputs);
    startPointer();
    // The background client paints each output once it has been laid out.
    for (const OutputLayout& o : outputs) {
        // The output's centre in layout units, times the session's scale: an output at x 1920,
        // 3840 wide at scale 2, gives (1920 + 960) * 2 = 5760. The grab is scale pixels square
        // because grim's area is in whole layout units.
        const int cx = (o.x + int(o.width / o.scale) / 2) * scale,
                  cy = (o.y + int(o.height / o.scale) / 2) * scale;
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
                      std::to_string(o.x), std::to_string(o.y), "scale", scaleName(o.scale)}))
            throw std::runtime_error("sway did not set up an output");
        // One whole scale serves the entire session, the largest rounded up: outputs at 1 and 1.5
        // give 2. Screenshot and click coordinates are layout coordinates times it.
        scale = std::max(scale, int(std::ceil(o.scale)));
        layoutWidth = std::max(layoutWidth, o.x + int(o.width / o.scale));
        layoutHeight = std::max(layoutHeight, o.y + int(o.height / o.scale));
    }
}

// Runs after layOutOutputs, which works out the layout size passed to the pointer program.
void WaylandSession::startPointer() {
    pointer =
        std::make_unique<Process>(command({WAYLAND_POINTER_BINARY, std::to_string(layoutWidth),
                                           std::to_string(layoutHeight)}),
                                  std::vector<std::string>{});
    if (!waitFor([&] { return pointer->out() == "ready\n"; }, compositorPatience))
        throw std::runtime_error("sway gave no virtual pointer: " + pointer->err());
}

// Takes coordinates in the same space as the shot's origin, not relative to it. Outside the shot
// the answer is 0xffffffff, which no 24-bit colour equals.
uint32_t Screenshot::pixel(int px, int py) const {
    if (px < x || py < y || px >= x + width || py >= y + height || pixels.empty())
        return 0xffffffff;
    return pixels[size_t(py - y) * size_t(width) + size_t(px - x)];
}

bool WaylandSession::swaymsg(std::vector<std::string> arguments) const {
    arguments.insert(arguments.begin(), "/usr/bin/swaymsg");
    return run(arguments) == 0;
}

// The area goes to grim in layout units and the image comes back multiplied by the scale: at scale
// 2, 200,100 400x50 asks for "100,50 200x25". The divisions drop remainders, so position and size
// should be multiples of the scale.
Screenshot WaylandSession::grabWithGrim(int x, int y, int width, int height) const {
    std::string ppm;
    const std::string area = std::to_string(x / scale) + "," + std::to_string(y / scale) + " " +
                             std::to_string(width / scale) + "x" + std::to_string(height / scale);
    if (run({"/usr/bin/grim", "-t", "ppm", "-s", std::to_string(scale), "-g", area, "-"}, &ppm) !=
        0)
        return {};
    return readPpm(ppm, x, y);
}

// Captures at the output's own scale, even a fractional one, with coordinates counted from that
// output's corner.
Screenshot WaylandSession::grabOutput(const std::string& name, double outputScale) const {
    std::string ppm;
    if (run({"/usr/bin/grim", "-t", "ppm", "-s", scaleName(outputScale), "-o", name, "-"}, &ppm) !=
        0)
        return {};
    return readPpm(ppm, 0, 0);
}

// Compares the pointer's entire output since its start, so the second click waits for "ready" and
// two "clicked" lines. Needs startPointer first.
bool WaylandSession::click(int x, int y) {
    pointer->send("click " + std::to_string(x / scale) + " " + std::to_string(y / scale));
    ++clicks;
    std::string expected = "ready\n";
    for (int i = 0; i < clicks; ++i)
        expected += "clicked\n";
    return waitFor([&] { return pointer->out() == expected; }, compositorPatience);
}

void WaylandSession::startNested() {
    {
        std::ofstream config(path("nested-config"));
        config << "xwayland disable\n"
               << "output * bg " << backdropName() << " solid_color\n";
    }
    // Kept because swaySocket is about to name the inner sway, while closeNestedOutput must still
    // reach the outer one.
    outerSwaySocket = swaySocket;
    const std::string outerDisplay = waylandDisplay;
    nested = std::make_unique<Process>(
        command({"/usr/bin/sway", "-c", path("nested-config")},
                {"WLR_BACKENDS=wayland", "WLR_RENDERER=pixman", "WLR_WL_OUTPUTS=2", "-SWAYSOCK"}),
        std::vector<std::string>{});
    if (!waitFor(
            [&] {
                // Both sways put their sockets in the same directory, so the outer one's are
                // excluded by name.
                waylandDisplay = socketIn(path("run"), "wayland-", outerDisplay);
                swaySocket = socketIn(path("run"), "sway-ipc.", outerSwaySocket);
                return !waylandDisplay.empty() && !swaySocket.empty();
            },
            compositorPatience))
        throw std::runtime_error("the nested sway did not start: " + nested->err());
    swaySocket = path("run") + "/" + swaySocket;
    // Probes the middles of two outputs side by side, each 1280 by 720.
    for (int cx : {640, 1920})
        if (!waitFor([&] { return grab(cx, 360, 1, 1).pixel(cx, 360) == backdrop; },
                     compositorPatience))
            throw std::runtime_error("the nested sway did not paint the background");
}

// An empty result can mean failure or a command that printed nothing.
std::string WaylandSession::swaymsgOutput(std::vector<std::string> arguments) const {
    arguments.insert(arguments.begin(), "/usr/bin/swaymsg");
    std::string out;
    return run(arguments, &out) == 0 ? out : "";
}

// To the outer sway each nested output is a window, so killing it there takes the output away. The
// "$" anchors the title's end: "WL-1" does not match "WL-10".
bool WaylandSession::closeNestedOutput(const std::string& name) const {
    return run({"/usr/bin/swaymsg", "-s", outerSwaySocket, "[title=\"" + name + "$\"]", "kill"}) ==
           0;
}
