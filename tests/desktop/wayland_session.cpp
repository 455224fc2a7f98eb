#include "wayland_session.h"

#include <chrono>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <pwd.h>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

const std::vector<OutputSpec> twoOutputs = {{0, 0, 1920, 1080, 1}, {1920, 0, 1920, 1080, 1}};

namespace fs = std::filesystem;

namespace {

using namespace std::chrono_literals;

// Started under load, a compositor and its clients may take seconds.
constexpr auto generous = 30s;

std::string backdropName() {
    char name[8];
    snprintf(name, sizeof name, "#%06x", backdrop);
    return name;
}

// The name of the first entry of the directory that starts with the prefix, is a socket and is
// not the one given.
std::string socketIn(const std::string& directory, const std::string& prefix,
                     const std::string& other = "") {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(directory, error)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_socket() && name.rfind(prefix, 0) == 0 && name != other &&
            directory + "/" + name != other)
            return name;
    }
    return "";
}

std::string scaleName(double scale) {
    std::ostringstream out;
    out << scale;
    return out.str();
}

} // namespace

uint32_t Screenshot::pixel(int px, int py) const {
    if (px < x || py < y || px >= x + width || py >= y + height || pixels.empty())
        return 0xffffffff;
    return pixels[size_t(py - y) * size_t(width) + size_t(px - x)];
}

WaylandSession::WaylandSession(Compositor kind, const std::vector<OutputSpec>& outputs) {
    // sway refuses to run as root; as root, the session runs as nobody.
    uid = getuid();
    gid = getgid();
    if (uid == 0) {
        const passwd* nobody = getpwnam("nobody");
        if (!nobody)
            throw std::runtime_error("no user nobody to run the session as");
        uid = nobody->pw_uid;
        gid = nobody->pw_gid;
    }
    for (const char* sub : {"run", "home"}) {
        fs::create_directory(path(sub));
        fs::permissions(path(sub), fs::perms::owner_all, fs::perm_options::replace);
    }
    for (const char* owned : {"", "/run", "/home"})
        if (chown((directory.path() + owned).c_str(), uid, gid) != 0)
            throw std::runtime_error("cannot give the session directory to its user");
    // The build tree may lie where the session's user cannot reach (a checkout under /root), so
    // the project's programs run from copies in the session's own directory.
    if (uid != getuid()) {
        fs::create_directory(path("bin"));
        for (const char* program : {RECT_OVERLAY_BINARY, OVERLAY_CLIENT_BINARY,
                                    WAYLAND_POINTER_BINARY, WAYLAND_WINDOW_BINARY}) {
            const std::string copy = path("bin/" + fs::path(program).filename().string());
            fs::copy_file(program, copy, fs::copy_options::overwrite_existing);
            copies[program] = copy;
        }
        if (chown(path("bin").c_str(), uid, gid) != 0)
            throw std::runtime_error("cannot give the programs' directory to its user");
    }

    // A session has its bus; without one, GLib would start one of its own for every client that
    // reads settings through it, and leave it behind.
    bus = std::make_unique<Process>(
        command({"/usr/bin/dbus-daemon", "--session", "--nofork", "--nopidfile",
                 "--address=unix:path=" + path("run/bus")}),
        std::vector<std::string>{});
    if (!waitFor([&] { return fs::exists(path("run/bus")); }, generous))
        throw std::runtime_error("the session bus did not start: " + bus->err());
    busAddress = "unix:path=" + path("run/bus");

    if (kind == Compositor::weston) {
        waylandDisplay = "wayland-1";
        compositor = std::make_unique<Process>(
            command({"/usr/bin/weston", "--backend=headless-backend.so", "--use-pixman",
                     "--xwayland", "--socket=" + waylandDisplay, "--idle-time=0", "--width=1920",
                     "--height=1080", "--no-config"}),
            std::vector<std::string>{});
        const std::string announced = "xserver listening on display ";
        if (!waitFor([&] { return compositor->err().find(announced) != std::string::npos; },
                     generous))
            throw std::runtime_error("weston did not start: " + compositor->err());
        const std::string log = compositor->err();
        const size_t at = log.find(announced) + announced.size();
        xDisplay = log.substr(at, log.find('\n', at) - at);
        return;
    }

    {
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
            generous))
        throw std::runtime_error("sway did not start: " + compositor->err());
    swaySocket = path("run") + "/" + swaySocket;
    waitFor([&] {
        std::ifstream in(path("x-display"));
        return std::getline(in, xDisplay) && !xDisplay.empty();
    });

    if (kind == Compositor::nestedSway) {
        startNested();
        return;
    }
    for (size_t i = 0; i < outputs.size(); ++i) {
        const OutputSpec& o = outputs[i];
        // The headless backend starts with one output; further ones are made here.
        if (i > 0 && !swaymsg({"create_output"}))
            throw std::runtime_error("sway made no output");
        if (!swaymsg({"output", "HEADLESS-" + std::to_string(i + 1), "mode",
                      std::to_string(o.width) + "x" + std::to_string(o.height), "pos",
                      std::to_string(o.x), std::to_string(o.y), "scale", scaleName(o.scale)}))
            throw std::runtime_error("sway did not set up an output");
        scale = std::max(scale, int(std::ceil(o.scale)));
        layoutWidth = std::max(layoutWidth, o.x + int(o.width / o.scale));
        layoutHeight = std::max(layoutHeight, o.y + int(o.height / o.scale));
    }
    pointer =
        std::make_unique<Process>(command({WAYLAND_POINTER_BINARY, std::to_string(layoutWidth),
                                           std::to_string(layoutHeight)}),
                                  std::vector<std::string>{});
    if (!waitFor([&] { return pointer->out() == "ready\n"; }, generous))
        throw std::runtime_error("sway gave no virtual pointer: " + pointer->err());
    // The background client paints each output once it has been laid out.
    for (const OutputSpec& o : outputs) {
        const int cx = (o.x + int(o.width / o.scale) / 2) * scale,
                  cy = (o.y + int(o.height / o.scale) / 2) * scale;
        if (!waitFor([&] { return grab(cx, cy, scale, scale).pixel(cx, cy) == backdrop; },
                     generous))
            throw std::runtime_error("sway did not paint the background");
    }
}

void WaylandSession::startNested() {
    {
        std::ofstream config(path("nested-config"));
        config << "xwayland disable\n"
               << "output * bg " << backdropName() << " solid_color\n";
    }
    outerSwaySocket = swaySocket;
    const std::string outerDisplay = waylandDisplay;
    nested = std::make_unique<Process>(
        command({"/usr/bin/sway", "-c", path("nested-config")},
                {"WLR_BACKENDS=wayland", "WLR_RENDERER=pixman", "WLR_WL_OUTPUTS=2", "-SWAYSOCK"}),
        std::vector<std::string>{});
    if (!waitFor(
            [&] {
                waylandDisplay = socketIn(path("run"), "wayland-", outerDisplay);
                swaySocket = socketIn(path("run"), "sway-ipc.", outerSwaySocket);
                return !waylandDisplay.empty() && !swaySocket.empty();
            },
            generous))
        throw std::runtime_error("the nested sway did not start: " + nested->err());
    swaySocket = path("run") + "/" + swaySocket;
    for (int cx : {640, 1920})
        if (!waitFor([&] { return grab(cx, 360, 1, 1).pixel(cx, 360) == backdrop; }, generous))
            throw std::runtime_error("the nested sway did not paint the background");
}

std::string WaylandSession::swaymsgOutput(std::vector<std::string> arguments) const {
    arguments.insert(arguments.begin(), "/usr/bin/swaymsg");
    std::string out;
    return run(arguments, &out) == 0 ? out : "";
}

bool WaylandSession::closeNestedOutput(const std::string& name) const {
    return run({"/usr/bin/swaymsg", "-s", outerSwaySocket, "[title=\"" + name + "$\"]", "kill"}) ==
           0;
}

WaylandSession::~WaylandSession() {
    pointer.reset();
    // Its own clients (XWayland, the background) end with its display.
    for (Process* p : {nested.get(), compositor.get(), bus.get()})
        if (p) {
            p->signal(SIGTERM);
            p->wait(generous);
        }
}

void WaylandSession::killCompositor(int signal) {
    pointer.reset();
    compositor->signal(signal);
    compositor->wait(generous);
}

std::vector<std::string>
WaylandSession::command(std::vector<std::string> argv,
                        const std::vector<std::string>& environment) const {
    std::vector<std::string> line{"/usr/bin/env", "HOME=" + path("home"),
                                  "XDG_RUNTIME_DIR=" + path("run")};
    if (!busAddress.empty())
        line.push_back("DBUS_SESSION_BUS_ADDRESS=" + busAddress);
    if (!waylandDisplay.empty())
        line.push_back("WAYLAND_DISPLAY=" + waylandDisplay);
    if (!swaySocket.empty())
        line.push_back("SWAYSOCK=" + swaySocket);
    if (!xDisplay.empty())
        line.push_back("DISPLAY=" + xDisplay);
    std::vector<std::string> unset;
    for (const std::string& entry : environment)
        if (!entry.empty() && entry[0] == '-')
            unset.push_back(entry.substr(1));
        else
            line.push_back(entry);
    if (!unset.empty()) {
        line.push_back("/usr/bin/env");
        for (const std::string& name : unset)
            line.insert(line.end(), {"-u", name});
    }
    if (uid != getuid())
        // The parent-death signal goes with a change of user; setpriv sets it again after.
        line.insert(line.end(),
                    {"/usr/bin/setpriv", "--reuid=" + std::to_string(uid),
                     "--regid=" + std::to_string(gid), "--clear-groups", "--pdeathsig=KILL"});
    if (!argv.empty()) {
        const auto copy = copies.find(argv[0]);
        if (copy != copies.end())
            argv[0] = copy->second;
    }
    line.insert(line.end(), argv.begin(), argv.end());
    return line;
}

int WaylandSession::run(std::vector<std::string> argv, std::string* out) const {
    Process process(command(std::move(argv)), {});
    const int status = process.wait(generous);
    if (out)
        *out = process.out();
    return status;
}

bool WaylandSession::swaymsg(std::vector<std::string> arguments) const {
    arguments.insert(arguments.begin(), "/usr/bin/swaymsg");
    return run(arguments) == 0;
}

namespace {

// The pixels of grim's PPM, the first at x, y; none when it is not one.
Screenshot readPpm(const std::string& ppm, int x, int y) {
    Screenshot shot;
    std::istringstream in(ppm);
    std::string magic;
    int w = 0, h = 0, maximum = 0;
    in >> magic >> w >> h >> maximum;
    in.get();
    const size_t start = size_t(in.tellg());
    if (magic != "P6" || maximum != 255 || ppm.size() < start + size_t(w) * size_t(h) * 3)
        return shot;
    shot = Screenshot(x, y, w, h);
    for (size_t i = 0; i < shot.pixels.size(); ++i) {
        const auto* p = reinterpret_cast<const unsigned char*>(ppm.data() + start + 3 * i);
        shot.pixels[i] = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    }
    return shot;
}

} // namespace

Screenshot WaylandSession::grab(int x, int y, int width, int height) const {
    std::string ppm;
    const std::string area = std::to_string(x / scale) + "," + std::to_string(y / scale) + " " +
                             std::to_string(width / scale) + "x" + std::to_string(height / scale);
    if (run({"/usr/bin/grim", "-t", "ppm", "-s", std::to_string(scale), "-g", area, "-"}, &ppm) !=
        0)
        return {};
    return readPpm(ppm, x, y);
}

Screenshot WaylandSession::grabOutput(const std::string& name, double outputScale) const {
    std::string ppm;
    if (run({"/usr/bin/grim", "-t", "ppm", "-s", scaleName(outputScale), "-o", name, "-"}, &ppm) !=
        0)
        return {};
    return readPpm(ppm, 0, 0);
}

std::vector<pid_t> WaylandSession::processesNamed(const std::string& name) const {
    const std::string runtime = "XDG_RUNTIME_DIR=" + path("run");
    std::vector<pid_t> found;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
        const std::string pid = entry.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::string comm, environ;
        std::getline(std::ifstream(entry.path() / "comm"), comm);
        if (comm != name)
            continue;
        std::getline(std::ifstream(entry.path() / "environ"), environ, '\x01');
        if (environ.find(std::string(1, '\0') + runtime + '\0') == std::string::npos &&
            environ.rfind(runtime + '\0', 0) != 0)
            continue;
        if (bus && pid_t(std::stoi(pid)) == bus->pid())
            continue;
        found.push_back(pid_t(std::stoi(pid)));
    }
    return found;
}

bool WaylandSession::click(int x, int y) {
    pointer->send("click " + std::to_string(x / scale) + " " + std::to_string(y / scale));
    ++clicks;
    std::string expected = "ready\n";
    for (int i = 0; i < clicks; ++i)
        expected += "clicked\n";
    return waitFor([&] { return pointer->out() == expected; }, generous);
}

std::vector<std::string> WaylandSession::xWindows() const {
    std::string listing;
    run({"/usr/bin/xwininfo", "-root", "-children"}, &listing);
    std::vector<std::string> windows;
    std::istringstream in(listing);
    for (std::string line; std::getline(in, line);)
        if (line.find("     0x") == 0)
            windows.push_back(line);
    return windows;
}

std::vector<std::string> windowCommand(uint32_t rgb) {
    char colour[8];
    snprintf(colour, sizeof colour, "%06x", rgb);
    return {WAYLAND_WINDOW_BINARY, colour};
}
