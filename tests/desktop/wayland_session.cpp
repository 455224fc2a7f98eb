/*
 * Prepares the directories, user and D-Bus daemon of a test session, hands over to the start
 * method of the chosen compositor, and ends the processes again in the destructor. The bus and the
 * tools behind run() go through command(), which turns a plain argument list into one that runs in
 * the session's environment as its user. It reads busAddress, waylandDisplay, swaySocket and
 * xDisplay as they stand at the call, so a command line built before one of them is set lacks that
 * variable. The bus therefore comes up before the compositor, and teardown goes the other way
 * round.
 */
#include "wayland_session.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <pwd.h>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

const std::vector<OutputLayout> twoOutputs = {{0, 0, 1920, 1080, 1}, {1920, 0, 1920, 1080, 1}};

namespace fs = std::filesystem;

WaylandSession::WaylandSession(Compositor kind, const std::vector<OutputLayout>& outputs) {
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
    // XDG_RUNTIME_DIR has to be accessible to its owner alone, hence mode 0700 whatever the umask
    // is.
    for (const char* sub : {"run", "home"}) {
        fs::create_directory(path(sub));
        fs::permissions(path(sub), fs::perms::owner_all, fs::perm_options::replace);
    }
    // The empty entry is the session directory itself. Without root, uid and gid are the caller's
    // own and the call changes nothing.
    for (const char* owned : {"", "/run", "/home"})
        if (chown((directory.path() + owned).c_str(), uid, gid) != 0)
            throw std::runtime_error("cannot give the session directory to its user");
    // The build tree may lie where the session's user cannot reach (a checkout under /root), so
    // the project's programs run from copies in the session's own directory. The program finds
    // the overlay's library beside itself ($ORIGIN), so a copy of that goes there too, and the
    // library its X11 module in a directory beside itself.
    if (uid != getuid()) {
        fs::create_directory(path("bin"));
        for (const char* program : {RECT_OVERLAY_BINARY, OVERLAY_CLIENT_BINARY,
                                    WAYLAND_POINTER_BINARY, WAYLAND_WINDOW_BINARY}) {
            const std::string copy = path("bin/" + fs::path(program).filename().string());
            fs::copy_file(program, copy, fs::copy_options::overwrite_existing);
            // Keyed by the path in the build tree, so that callers go on naming that one and
            // command() swaps in the copy.
            copies[program] = copy;
        }
        // The copy takes the soname as its file name, since that is the name the loader looks for.
        fs::copy_file(OVERLAY_LIBRARY, path(std::string("bin/") + OVERLAY_LIBRARY_SONAME),
                      fs::copy_options::overwrite_existing);
        const std::string moduleDirectory = path("bin/" OVERLAY_X11_MODULE_DIRECTORY);
        fs::create_directory(moduleDirectory);
        fs::copy_file(OVERLAY_X11_MODULE,
                      moduleDirectory + "/" + fs::path(OVERLAY_X11_MODULE).filename().string(),
                      fs::copy_options::overwrite_existing);
        if (chown(path("bin").c_str(), uid, gid) != 0)
            throw std::runtime_error("cannot give the programs' directory to its user");
    }

    // A session has its bus; without one, GLib would start one of its own for every client that
    // reads settings through it, and leave it behind.
    bus = std::make_unique<Process>(
        command({"/usr/bin/dbus-daemon", "--session", "--nofork", "--nopidfile",
                 "--address=unix:path=" + path("run/bus")}),
        std::vector<std::string>{});
    // The socket's file appears once the daemon listens; a client started sooner could find no
    // bus.
    if (!waitFor([&] { return fs::exists(path("run/bus")); }, compositorPatience))
        throw std::runtime_error("the session bus did not start: " + bus->err());
    // Set only now, so the daemon's own command line above was built without it.
    busAddress = "unix:path=" + path("run/bus");

    weston = kind == Compositor::weston;
    if (weston)
        startWeston();
    else if (kind == Compositor::kwin)
        startKwin(outputs);
    else
        startSway(outputs, kind == Compositor::nestedSway);
}

WaylandSession::~WaylandSession() {
    // The pointer is a client of the compositor and goes first; then the inner sway before the
    // outer one, and the bus last, after those that may use it.
    pointer.reset();
    // Its own clients (XWayland, the background) end with its display.
    for (Process* p : {nested.get(), compositor.get(), bus.get()})
        if (p) {
            p->signal(SIGTERM);
            p->wait(compositorPatience);
        }
}

void WaylandSession::pauseCompositor() const {
    compositor->signal(SIGSTOP);
}

void WaylandSession::resumeCompositor() const {
    compositor->signal(SIGCONT);
}

void WaylandSession::killCompositor(int signal) {
    pointer.reset();
    compositor->signal(signal);
    compositor->wait(compositorPatience);
}

// The given entries follow the session's own, and env lets the last assignment of a name win, so a
// caller can override HOME or DISPLAY.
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
    // One env applies its -u options before its assignments, so a name set above would survive
    // them. A second env takes it out: "-DBUS_SESSION_BUS_ADDRESS" becomes "/usr/bin/env -u
    // DBUS_SESSION_BUS_ADDRESS" after the assignments.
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
    // Only the program itself is replaced, not paths among its arguments; without a change of user
    // the map is empty and argv stays as it is.
    if (!argv.empty()) {
        const auto copy = copies.find(argv[0]);
        if (copy != copies.end())
            argv[0] = copy->second;
    }
    line.insert(line.end(), argv.begin(), argv.end());
    return line;
}

Screenshot WaylandSession::grab(int x, int y, int width, int height) const {
    if (kwinHost)
        return grabKwinWindow(x, y, width, height);
    return weston ? grabWithScreenshooter(x, y, width, height) : grabWithGrim(x, y, width, height);
}

int WaylandSession::run(std::vector<std::string> argv, std::string* out) const {
    Process process(command(std::move(argv)), {});
    const int status = process.wait(compositorPatience);
    // Filled whatever the status is, so output alone does not mean success.
    if (out)
        *out = process.out();
    return status;
}

std::vector<std::string> WaylandSession::xWindows() const {
    std::string listing;
    run({"/usr/bin/xwininfo", "-root", "-children"}, &listing);
    std::vector<std::string> windows;
    std::istringstream in(listing);
    // xwininfo indents a child's line by five spaces before its id; the heading and the root's
    // line do not match. A failed run gives no windows.
    for (std::string line; std::getline(in, line);)
        if (line.find("     0x") == 0)
            windows.push_back(line);
    return windows;
}

std::vector<std::string> windowCommand(uint32_t rgb) {
    char colour[8];
    // Six digits with leading zeros, 0x000080 as "000080"; rgb must not exceed 0xffffff, as the
    // buffer has room for seven characters.
    snprintf(colour, sizeof colour, "%06x", rgb);
    return {WAYLAND_WINDOW_BINARY, colour};
}

std::vector<pid_t> WaylandSession::processesNamed(const std::string& name) const {
    const std::string runtime = "XDG_RUNTIME_DIR=" + path("run");
    std::vector<pid_t> found;
    // With the error code, a /proc that cannot be opened gives an empty list instead of an
    // exception.
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
        const std::string pid = entry.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::string comm, environ;
        // A process that ended since the listing leaves comm empty and is passed over. The kernel
        // cuts comm to 15 characters, so a longer name finds nothing.
        std::getline(std::ifstream(entry.path() / "comm"), comm);
        if (comm != name)
            continue;
        // The entries are separated by NUL and may contain newlines; a delimiter not expected in
        // them reads the whole block at once.
        std::getline(std::ifstream(entry.path() / "environ"), environ, '\x01');
        // Matches a whole entry, after a NUL or at the very start and up to its closing NUL, so a
        // directory whose path merely begins the same does not count. An unreadable environment is
        // empty and does not match.
        if (environ.find(std::string(1, '\0') + runtime + '\0') == std::string::npos &&
            environ.rfind(runtime + '\0', 0) != 0)
            continue;
        // env and setpriv replace themselves with the program they run, so the pid of the started
        // process is the daemon's own.
        if (bus && pid_t(std::stoi(pid)) == bus->pid())
            continue;
        found.push_back(pid_t(std::stoi(pid)));
    }
    return found;
}
