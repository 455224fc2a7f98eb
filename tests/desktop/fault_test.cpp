// Hostile surroundings: standard descriptors closed by the parent, a display that never answers,
// and an X server that goes away under the overlay. None may hang the program or end a program
// that embeds the overlay.
#include "desktop.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// How the display side ends for a 200x100 region at left, 50: with the message, or, where that
// is "", with the outline showing.
struct DisplayCase {
    const char* name;
    bool server;
    bool composited;
    int left;
    const char* message;
};

void PrintTo(const DisplayCase& c, std::ostream* os) {
    *os << c.name;
}

bool outlineShows(const Desktop& desktop) {
    return near(desktop.pixel(100, 100), outlineOver(backdrop, 1));
}

std::string text(const std::string& program, const char* message) {
    return *message ? program + ": " + message + "\n" : "";
}

// What the process's descriptor refers to, as /proc shows it.
std::string target(const Process& process, int fd) {
    std::error_code error;
    return fs::read_symlink("/proc/" + std::to_string(process.pid()) + "/fd/" + std::to_string(fd),
                            error)
        .string();
}

// A host whose overlay has started takes a move, then destroys the overlay and ends.
void movesAndEnds(Process& client) {
    client.send("set 600 400 200 100");
    ASSERT_TRUE(waitFor([&] { return client.lines("ok") == 1; }));
    client.send("destroy");
    EXPECT_EQ(client.wait(), 0);
    EXPECT_EQ(client.lines("destroyed"), 1u);
}

class ClosedStreams : public testing::TestWithParam<DisplayCase> {};

// Regression: with descriptor 2 closed the X connection took its place, a diagnostic went into
// the X stream, and the display thread then waited for a reply that never came.
TEST_P(ClosedStreams, NeitherHangNorCorruptTheConnection) {
    const DisplayCase& c = GetParam();
    std::unique_ptr<Desktop> desktop;
    if (c.server)
        desktop = std::make_unique<Desktop>(c.composited ? picomAlone : bareServer);
    const auto environment = desktop ? desktopEnvironment(*desktop) : std::vector<std::string>{};
    const std::string left = std::to_string(c.left);

    // Every combination of the three closed, each bit one descriptor.
    for (int closed = 1; closed < 8; ++closed) {
        std::vector<int> fds;
        for (int fd = 0; fd < 3; ++fd)
            if (closed >> fd & 1)
                fds.push_back(fd);
        SCOPED_TRACE("closed descriptors mask " + std::to_string(closed));
        Process program(overlayCommand({"-p", left + "x50", "-s", "200x100"}), environment,
                        InheritedQuit::byDefault, fds);
        ASSERT_TRUE(waitFor([&] { return program.catches(SIGQUIT); }));
        // Filled before the quit pipe was made, which would otherwise have taken the lowest.
        for (const int fd : fds)
            EXPECT_EQ(target(program, fd), "/dev/null") << "descriptor " << fd;
        if (!*c.message) {
            ASSERT_TRUE(waitFor([&] { return outlineShows(*desktop); }));
        } else if (!(closed & 4)) {
            ASSERT_TRUE(waitFor([&] { return !program.err().empty(); }));
        }
        program.signal(SIGQUIT);
        EXPECT_EQ(program.wait(), 0);
        if (!(closed & 4)) {
            EXPECT_EQ(program.err(), text("rect-overlay", c.message));
        }
        if (desktop) {
            EXPECT_TRUE(waitFor([&] { return desktop->overlays().empty(); }));
        }
    }

    // A program that embeds the overlay, with only standard error closed.
    Process client(clientCommand({left, "50", "200", "100"}), environment, InheritedQuit::byDefault,
                   {2});
    ASSERT_TRUE(waitFor([&] { return client.lines("ready") == 1; }));
    if (!*c.message) {
        ASSERT_TRUE(waitFor([&] { return outlineShows(*desktop); }));
    }
    movesAndEnds(client);
    if (desktop) {
        EXPECT_TRUE(desktop->overlays().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ClosedStreams,
    testing::Values(DisplayCase{"NoDisplay", false, false, 100, "failed gdk_init_check"},
                    DisplayCase{"NotComposited", true, false, 100, "screen is not composited"},
                    DisplayCase{"NoMonitorUnderTheCentre", true, true, 3800,
                                "could not identify monitor"},
                    DisplayCase{"Showing", true, true, 100, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The shared library loads its X11 side, a module in a directory beside the library, only once
// an overlay takes the X11 path. A module that cannot be loaded is a display-side failure like any
// other: one line naming it, no window, and the program and a host go on until told to end. Each
// row runs copies of the program and the library, with the module as the row leaves it.
struct ModuleCase {
    const char* name;
    enum Module { missing, notALibrary, needsAMissingLibrary } module;
    // What the loader says after the module's path, or, for a library the module needs, in full.
    const char* loaderSays;
};

void PrintTo(const ModuleCase& c, std::ostream* os) {
    *os << c.name;
}

std::string contents(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void write(const fs::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary) << bytes;
}

class UnloadableX11Module : public testing::TestWithParam<ModuleCase> {};

TEST_P(UnloadableX11Module, IsReportedOnceAndLeavesTheHostRunning) {
    const ModuleCase& c = GetParam();
    ScratchDirectory copies;
    const fs::path directory = copies.path();
    fs::copy_file(RECT_OVERLAY_BINARY, directory / "rect-overlay");
    fs::copy_file(OVERLAY_LIBRARY, directory / OVERLAY_LIBRARY_SONAME);
    const fs::path module =
        directory / OVERLAY_X11_MODULE_DIRECTORY / fs::path(OVERLAY_X11_MODULE).filename();
    fs::create_directory(module.parent_path());
    if (c.module == ModuleCase::notALibrary) {
        write(module, std::string(4096, 'x'));
    } else if (c.module == ModuleCase::needsAMissingLibrary) {
        // The module as built, with GDK's name in its list of needed libraries changed to one no
        // system has, as where the module is installed without GDK.
        std::string bytes = contents(OVERLAY_X11_MODULE);
        const std::string gdk = "libgdk-3.so.0", none = "libgdk-X.so.0";
        ASSERT_NE(bytes.find(gdk + '\0'), std::string::npos);
        for (size_t at = bytes.find(gdk); at != std::string::npos; at = bytes.find(gdk, at))
            bytes.replace(at, gdk.size(), none);
        write(module, bytes);
    }
    const std::string said = c.module == ModuleCase::needsAMissingLibrary
                                 ? c.loaderSays
                                 : module.string() + ": " + c.loaderSays;
    const std::string line = ": cannot load the X11 display module: " + said + "\n";

    Desktop desktop(picomAlone);
    Process program({(directory / "rect-overlay").string(), "-p", "100x50", "-s", "200x100"},
                    desktopEnvironment(desktop));
    ASSERT_TRUE(waitFor([&] { return !program.err().empty(); })) << "nothing said";
    EXPECT_EQ(program.err(), "rect-overlay" + line);
    EXPECT_TRUE(program.running());
    EXPECT_TRUE(desktop.overlays().empty());
    program.signal(SIGQUIT);
    EXPECT_EQ(program.wait(), 0);
    EXPECT_EQ(program.err(), "rect-overlay" + line);

    // A host that loads the copy of the library: the constructor returns, and the overlay takes
    // requests and goes when destroyed.
    Process client(clientCommand({"100", "50", "200", "100"}),
                   desktopEnvironment(desktop, {"LD_LIBRARY_PATH=" + directory.string()}));
    ASSERT_TRUE(waitFor([&] { return client.lines("ready") == 1; })) << client.err();
    movesAndEnds(client);
    EXPECT_EQ(client.err(), "overlay_client" + line);
    EXPECT_TRUE(desktop.overlays().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, UnloadableX11Module,
    testing::Values(
        ModuleCase{"Missing", ModuleCase::missing,
                   "cannot open shared object file: No such file or directory"},
        ModuleCase{"NotALibrary", ModuleCase::notALibrary, "invalid ELF header"},
        ModuleCase{"NeedsAMissingLibrary", ModuleCase::needsAMissingLibrary,
                   "libgdk-X.so.0: cannot open shared object file: No such file or directory"}),
    [](const auto& info) { return std::string(info.param.name); });

// Surroundings that a user or a launcher may leave odd, none of which keeps the outline from
// showing: standard error stays empty, which is what a script takes for success.
struct EnvironmentCase {
    const char* name;
    std::vector<std::string> entries;
};

void PrintTo(const EnvironmentCase& c, std::ostream* os) {
    *os << c.name;
}

class OddEnvironment : public testing::TestWithParam<EnvironmentCase> {};

// Regression: libwayland complained of the runtime directory or of the socket's length, and GDK
// of scales it took all the same (pixman's "*** BUG ***" lines), while the outline showed.
TEST_P(OddEnvironment, TheOutlineShowsAndNothingIsSaid) {
    Desktop desktop;
    Process program(overlayCommand({"-p", "100x50", "-s", "200x100"}),
                    desktopEnvironment(desktop, GetParam().entries));
    ASSERT_TRUE(waitFor([&] { return outlineShows(desktop); })) << program.err();
    program.signal(SIGQUIT);
    EXPECT_EQ(program.wait(), 0);
    EXPECT_EQ(program.err(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Table, OddEnvironment,
    testing::Values(
        EnvironmentCase{"RuntimeDirectoryEmpty", {"XDG_RUNTIME_DIR="}},
        EnvironmentCase{"RuntimeDirectoryRelative", {"XDG_RUNTIME_DIR=run/user/0"}},
        // With its NUL, "/tmp/" and the name take 109 bytes, one more than a socket's address.
        EnvironmentCase{"WaylandSocketPathTooLong",
                        {"XDG_RUNTIME_DIR=/tmp", "WAYLAND_DISPLAY=" + std::string(103, 'w')}},
        // GDK takes these as they are; the overlay takes them for scale 1.
        EnvironmentCase{"ScaleNegative", {"GDK_SCALE=-3"}},
        EnvironmentCase{"ScaleZero", {"GDK_SCALE=0"}},
        EnvironmentCase{"ScaleNoMonitorIsLargeEnoughFor", {"GDK_SCALE=1000000"}},
        EnvironmentCase{"ScaleNotANumber", {"GDK_SCALE=junk"}}),
    [](const auto& info) { return std::string(info.param.name); });

struct SilentCase {
    const char* name;
    FakeDisplay::Kind kind;
    const char* backend; // GDK_BACKEND, or ""
    const char* message; // the one line the constructor leaves on standard error
    const char* host;    // the X display's host part ("unix" in "unix:N"), or ""
};

void PrintTo(const SilentCase& c, std::ostream* os) {
    *os << c.name;
}

class Silent : public testing::TestWithParam<SilentCase> {
  protected:
    Silent() : display(GetParam().kind) {}
    std::vector<std::string> environment() const {
        std::vector<std::string> entries = display.environment();
        for (std::string& entry : entries)
            if (entry.rfind("DISPLAY=", 0) == 0)
                entry.insert(sizeof "DISPLAY=" - 1, GetParam().host);
        if (*GetParam().backend)
            entries.push_back(std::string("GDK_BACKEND=") + GetParam().backend);
        return entries;
    }
    const FakeDisplay display;
};

// Regression: started on a display that took the connection and never answered, the program
// never finished starting, and SIGQUIT did nothing.
TEST_P(Silent, TheProgramStillEndsOnTheSignalWithStatusZero) {
    Process program(overlayCommand({"-p", "100x50", "-s", "200x100"}), environment());
    ASSERT_TRUE(waitFor([&] { return program.catches(SIGQUIT); }));
    // Well into the start-up, waiting for the display's first answer.
    std::this_thread::sleep_for(200ms);
    program.signal(SIGQUIT);
    EXPECT_EQ(program.wait(), 0) << program.err();
}

TEST_P(Silent, TheConstructorReturnsHavingReportedTheFailureOnce) {
    Process client(clientCommand({"100", "50", "200", "100"}), environment());
    ASSERT_TRUE(waitFor([&] { return client.lines("ready") == 1; })) << client.err();
    movesAndEnds(client);
    EXPECT_EQ(client.err(), std::string("overlay_client: ") + GetParam().message + "\n");
}

// A Wayland compositor that took the connection, never answered and then hung up is a display
// lost, as one lost later: the program ends with its message and status 1.
TEST(SilentWayland, HangingUpAfterTheWaitEndsTheProgramAsALostDisplay) {
    auto display = std::make_unique<FakeDisplay>(FakeDisplay::silentWayland);
    Process program(overlayCommand({"-p", "100x50", "-s", "200x100"}), display->environment());
    const std::string waiting = "rect-overlay: display does not answer; waiting for it\n";
    ASSERT_TRUE(waitFor([&] { return program.err() == waiting; })) << program.err();
    display.reset();
    EXPECT_EQ(program.wait(), 1);
    EXPECT_EQ(program.err(), waiting + "rect-overlay: lost the display\n");
}

// A server that answers the overlay's first question and then says nothing more holds GDK's start
// for good, inside the constructor: the signal must end the program all the same.
TEST(StalledDisplay, TheProgramStillEndsOnTheSignalWithStatusZero) {
    const FakeDisplay display(FakeDisplay::x11StalledAfterOneAnswer);
    Process program(overlayCommand({"-p", "100x50", "-s", "200x100"}), display.environment());
    ASSERT_TRUE(waitFor([&] { return program.catches(SIGQUIT); }));
    std::this_thread::sleep_for(200ms);
    program.signal(SIGQUIT);
    EXPECT_EQ(program.wait(), 0) << program.err();
    EXPECT_EQ(program.err(), "");
}

// GDK itself would wait for ever on an X server that does not answer: it must be kept away
// whatever GDK_BACKEND allows (unset, "*"), and however the display is named. A Wayland compositor
// that took the connection is waited for, whatever GDK_BACKEND allows besides.
INSTANTIATE_TEST_SUITE_P(
    Table, Silent,
    testing::Values(
        SilentCase{"X11", FakeDisplay::silentX11, "", "failed gdk_init_check", ""},
        SilentCase{"X11AnyBackend", FakeDisplay::silentX11, "*", "failed gdk_init_check", ""},
        SilentCase{"X11UnixHost", FakeDisplay::silentX11, "", "failed gdk_init_check", "unix"},
        SilentCase{"Wayland", FakeDisplay::silentWayland, "wayland",
                   "display does not answer; waiting for it", ""},
        SilentCase{"WaylandBackendUnset", FakeDisplay::silentWayland, "",
                   "display does not answer; waiting for it", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Regression: a server lost while GDK was still opening its display ended a host through GDK's
// handler or Xlib's own, both of which end the process, before the overlay's were in place. Here
// the server goes right after each connection's set-up, within XOpenDisplay.
TEST(LostWhileGdkStarts, TheHostIsToldAndGoesOn) {
    const Desktop model(bareServer);
    const FakeDisplay display(FakeDisplay::x11LostAfterSetUp, &model);
    Process client(clientCommand({"100", "50", "200", "100"}), display.environment());
    ASSERT_TRUE(waitFor([&] { return client.lines("ready") == 1; })) << client.err();
    EXPECT_EQ(client.lines("lost"), 1u);
    movesAndEnds(client);
    EXPECT_EQ(client.err(), "overlay_client: lost the display\n");
}

TEST(LostWhileGdkStarts, EndsTheProgramWithTheMessage) {
    const Desktop model(bareServer);
    const FakeDisplay display(FakeDisplay::x11LostAfterSetUp, &model);
    Process program(overlayCommand({"-p", "100x50", "-s", "200x100"}), display.environment());
    EXPECT_EQ(program.wait(), 1);
    EXPECT_EQ(program.err(), "rect-overlay: lost the display\n");
}

// Regression: with the X server stopped after a move, the destructor waited for the server to
// run again, however long that took. (That it returns within a second is measured in the bench.)
TEST(StoppedServer, TheDestructorReturnsAllTheSame) {
    Desktop desktop;
    Process client(clientCommand({"100", "50", "200", "100"}), desktopEnvironment(desktop));
    ASSERT_TRUE(waitFor([&] { return client.lines("ready") == 1; })) << client.err();
    ASSERT_TRUE(waitFor([&] { return outlineShows(desktop); }));
    client.send("set 600 400 200 100");
    ASSERT_TRUE(waitFor([&] { return client.lines("ok") == 1; }));
    desktop.pauseServer();
    client.send("destroy");
    const bool returned = waitFor([&] { return client.lines("destroyed") == 1; });
    desktop.resumeServer();
    EXPECT_TRUE(returned) << "the destructor waited for the stopped server";
    EXPECT_EQ(client.wait(), 0);
    EXPECT_EQ(client.err(), "");
}

struct LossCase {
    const char* name;
    bool embedded; // under a program that embeds the overlay, or under rect-overlay itself
    int signal;    // what ends the server
    // GDK_GL as the user set it, or "". The overlay starts GDK with GL off whatever it says: a GL
    // paint under way when the server dies spun inside Mesa's software driver for good.
    const char* gl;
    bool anew; // the host makes a new overlay after the loss, on the dead display
    bool live; // the host makes a new overlay after the loss, on a live server
};

// How many entries /proc has for the process under the directory: descriptors (fd), threads
// (task).
size_t entries(const Process& process, const char* directory) {
    std::error_code error;
    size_t count = 0;
    for (fs::directory_iterator
             it("/proc/" + std::to_string(process.pid()) + "/" + directory, error),
         end;
         !error && it != end; it.increment(error))
        ++count;
    return count;
}

void PrintTo(const LossCase& c, std::ostream* os) {
    *os << c.name;
}

class LostDisplay : public testing::TestWithParam<LossCase> {};

// Regression: the server going away ended every process that showed an overlay, with status 1
// and without a word, whatever work it still had to do.
TEST_P(LostDisplay, IsReportedOnceAndLeavesTheOwnerInCharge) {
    const LossCase& c = GetParam();
    Desktop desktop;
    const auto environment =
        desktopEnvironment(desktop, *c.gl ? std::vector<std::string>{std::string("GDK_GL=") + c.gl}
                                          : std::vector<std::string>{});
    if (!c.embedded) {
        Process program(overlayCommand({"-p", "100x50", "-s", "200x100"}), environment);
        ASSERT_TRUE(waitFor([&] { return outlineShows(desktop); })) << program.err();
        desktop.killServer(c.signal);
        // With nothing left to show and no display to come back to, it ends by itself.
        EXPECT_EQ(program.wait(), 1);
        EXPECT_EQ(program.err(), "rect-overlay: lost the display\n");
        return;
    }
    Process client(clientCommand({"100", "50", "200", "100"}), environment);
    ASSERT_TRUE(waitFor([&] { return client.lines("ready") == 1; })) << client.err();
    ASSERT_TRUE(waitFor([&] { return outlineShows(desktop); }));
    const size_t descriptors = entries(client, "fd"), threads = entries(client, "task");
    desktop.killServer(c.signal);
    ASSERT_TRUE(waitFor([&] { return client.lines("lost") == 1; })) << client.err();
    if (c.live) {
        // Twice over, so that what a loss leaves behind would show in the counts.
        for (int round = 1; round <= 2; ++round) {
            SCOPED_TRACE("server " + std::to_string(round) + " after the first");
            Desktop next;
            client.send("display " + next.display());
            client.send("anew");
            ASSERT_TRUE(waitFor([&] { return client.lines("ok") == size_t(2 * round); }));
            EXPECT_TRUE(waitFor([&] { return outlineShows(next); }))
                << "a new overlay after the loss shows nothing: " << client.err();
            EXPECT_EQ(entries(client, "fd"), descriptors);
            EXPECT_EQ(entries(client, "task"), threads);
            if (round == 1) {
                next.killServer(c.signal);
                ASSERT_TRUE(waitFor([&] { return client.lines("lost") == 2; }));
            } else {
                client.send("destroy");
                EXPECT_EQ(client.wait(), 0);
            }
        }
        // Each loss is told once, for the server that went.
        EXPECT_EQ(client.lines("lost"), 2u);
        EXPECT_EQ(client.err(),
                  "overlay_client: lost the display\noverlay_client: lost the display\n");
        return;
    }
    // The host goes on with its own work, moving the inert overlay as before.
    std::vector<std::string> work{"set 600 400 200 100", "reset", "storm 4 1000",
                                  "set 10 10 20 20"};
    if (c.anew)
        work.insert(work.begin(), "anew");
    size_t answered = 0;
    for (const std::string& command : work) {
        client.send(command);
        ASSERT_TRUE(waitFor([&] { return client.lines("ok") == answered + 1; })) << command;
        ++answered;
    }
    // An overlay made after the loss on the dead display finds no display, as any overlay would,
    // and the loss is not told again.
    client.send("destroy");
    EXPECT_EQ(client.wait(), 0);
    EXPECT_EQ(client.lines("destroyed"), 1u);
    EXPECT_EQ(client.lines("lost"), 1u);
    EXPECT_EQ(client.err(), std::string("overlay_client: lost the display\n") +
                                (c.anew ? "overlay_client: failed gdk_init_check\n" : ""));
}

INSTANTIATE_TEST_SUITE_P(
    Table, LostDisplay,
    testing::Values(LossCase{"ProgramServerEnded", false, SIGTERM, "", false, false},
                    LossCase{"ProgramServerKilled", false, SIGKILL, "", false, false},
                    LossCase{"ProgramWithGlServerKilled", false, SIGKILL, "always", false, false},
                    LossCase{"EmbeddedServerEnded", true, SIGTERM, "", false, false},
                    LossCase{"EmbeddedServerKilled", true, SIGKILL, "", false, false},
                    LossCase{"EmbeddedAnewAfterTheLoss", true, SIGKILL, "", true, false},
                    // A new overlay after the loss shows on a live server.
                    LossCase{"EmbeddedAnewOnALiveServer", true, SIGKILL, "", false, true}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
