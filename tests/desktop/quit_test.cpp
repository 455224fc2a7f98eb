// The orderly end: SIGQUIT while the outline shows, with no display, and no signal at all.
#include "desktop.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const std::vector<std::string> region{"-p", "100x50", "-s", "200x100"};

bool outlineShows(const Desktop& desktop) {
    return near(desktop.pixel(100, 100), outlineOver(backdrop, 1));
}

// Ends the process with SIGQUIT; checks that its window goes and the process ends with status 0.
void quit(const Desktop* desktop, Process& program, int signals = 1) {
    for (int i = 0; i < signals; ++i)
        program.signal(SIGQUIT);
    if (desktop) {
        EXPECT_TRUE(waitFor([&] { return desktop->overlays().empty(); }));
    }
    EXPECT_EQ(program.wait(), 0);
}

struct QuitCase {
    const char* name;
    std::chrono::milliseconds after; // how long the outline shows before the signal
    int signals;
    InheritedQuit inherited;
};

void PrintTo(const QuitCase& c, std::ostream* os) {
    *os << c.name;
}

class Quit : public testing::TestWithParam<QuitCase> {};

TEST_P(Quit, EndsWithStatusZeroAndTheWindowGone) {
    const QuitCase& c = GetParam();
    Desktop desktop;
    Process program(overlayCommand(region), desktopEnvironment(desktop), c.inherited);
    ASSERT_TRUE(waitFor([&] { return outlineShows(desktop); })) << program.err();
    std::this_thread::sleep_for(c.after);
    ASSERT_TRUE(outlineShows(desktop));
    quit(&desktop, program, c.signals);
    EXPECT_TRUE(waitFor([&] { return near(desktop.pixel(100, 100), backdrop); }));
    EXPECT_EQ(program.err(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Table, Quit,
    testing::Values(QuitCase{"Early", 0ms, 1, InheritedQuit::byDefault},
                    QuitCase{"AfterSeveralWaits", 2500ms, 1, InheritedQuit::byDefault},
                    QuitCase{"Burst", 700ms, 5, InheritedQuit::byDefault},
                    QuitCase{"InheritedIgnored", 300ms, 1, InheritedQuit::ignored},
                    QuitCase{"InheritedBlocked", 300ms, 1, InheritedQuit::blocked}),
    [](const auto& info) { return std::string(info.param.name); });

// The one latency that is behaviour: main sleeps in one-second timed waits, and a quit must not
// wait for the next one to run out. Signalled right after main's own timed wake-up, a quit that
// depended on the timeout would take the better part of a second.
TEST(QuitLatency, ASignalBetweenTimedWakeUpsEndsTheProgramAtOnce) {
    Desktop desktop;
    Process program(overlayCommand(region), desktopEnvironment(desktop));
    ASSERT_TRUE(waitFor([&] { return outlineShows(desktop); })) << program.err();
    // The main thread's voluntary switches count its timed waits: each one that runs out goes
    // back to sleep once.
    auto mainSleeps = [&] { return program.statusField("voluntary_ctxt_switches"); };
    const std::string before = mainSleeps();
    ASSERT_TRUE(waitFor([&] { return mainSleeps() != before; }, patience, 200us));
    const auto start = Clock::now();
    program.signal(SIGQUIT);
    ASSERT_TRUE(waitFor([&] { return desktop.overlays().empty(); }, patience, 1ms));
    const auto elapsed = Clock::now() - start;
    EXPECT_LT(milliseconds(elapsed), 500) << "the quit waited for the timed wake-up";
    EXPECT_EQ(program.wait(), 0);
}

// Regression: a SIGQUIT that came while the overlay was still starting killed the program. The
// server is held stopped, so the signal certainly comes before the window can exist.
TEST(Quit, DuringStartUpStillEndsInOrder) {
    Desktop desktop;
    desktop.pauseServer();
    Process program(overlayCommand(region), desktopEnvironment(desktop));
    const bool caught = waitFor([&] { return program.catches(SIGQUIT); }, patience, 1ms);
    if (caught)
        program.signal(SIGQUIT);
    desktop.resumeServer();
    ASSERT_TRUE(caught) << "no SIGQUIT handler while the start-up was held";
    EXPECT_EQ(program.wait(), 0);
    EXPECT_EQ(program.err(), "");
    EXPECT_TRUE(waitFor([&] { return desktop.overlays().empty(); }));
}

// Without the signal the outline shows on and the program keeps running, past several of main's
// timed wake-ups. How little it does meanwhile (CPU time, wake-ups) is measured in bench/.
TEST(Quit, WithoutTheSignalTheOutlineShowsOn) {
    Desktop desktop;
    Process program(overlayCommand(region), desktopEnvironment(desktop));
    ASSERT_TRUE(waitFor([&] { return outlineShows(desktop); })) << program.err();
    std::this_thread::sleep_for(5s);
    EXPECT_TRUE(program.running());
    EXPECT_TRUE(outlineShows(desktop));
    EXPECT_EQ(program.err(), "");
    quit(&desktop, program);
}

// The blocks still allocated at exit that this program's own code allocated: loss records whose
// stack reaches main without passing through a library other than the C++ runtime. The dynamic
// loader counts as a library even where its frames name their sources (glibc's debugging
// symbols): the thread-local storage of the overlay's library, loaded with dlopen, is the
// loader's to keep.
std::vector<std::string> ownBlocks(const std::string& log) {
    std::vector<std::string> own;
    std::istringstream in(log);
    std::string record;
    for (std::string line; std::getline(in, line);) {
        // Each line is "==pid== text"; an empty text ends a loss record.
        const size_t text = line.find("== ");
        const std::string body = text == std::string::npos ? "" : line.substr(text + 3);
        if (!body.empty()) {
            record += body + "\n";
            continue;
        }
        bool library = false;
        std::istringstream frames(record);
        for (std::string frame; std::getline(frames, frame);)
            library |= (frame.find("(in /") != std::string::npos &&
                        frame.find("libstdc++") == std::string::npos &&
                        frame.find("vgpreload") == std::string::npos) ||
                       frame.find(" (dl-") != std::string::npos ||
                       frame.find(" (rtld-") != std::string::npos;
        if (record.find("loss record") != std::string::npos &&
            record.find("main (main.cpp") != std::string::npos && !library)
            own.push_back(record);
        record.clear();
    }
    return own;
}

TEST(Quit, FreesTheOverlayAndTheNameCopyOnTheOrderlyPath) {
#ifdef RECT_OVERLAY_SANITIZED
    GTEST_SKIP() << "valgrind cannot run a sanitized program";
#endif
    namespace fs = std::filesystem;
    Desktop desktop;
    // A name too long for the string's inline buffer, so that the copy lives on the heap.
    const ScratchDirectory scratch;
    const fs::path dir =
        fs::path(scratch.path()) / "a-directory-whose-name-is-long-enough-for-the-heap";
    fs::create_directories(dir);
    fs::create_symlink(RECT_OVERLAY_BINARY, dir / "rect-overlay");
    const std::string log = (dir / "valgrind.log").string();
    Process program({"/usr/bin/valgrind", "--leak-check=full", "--show-leak-kinds=all",
                     "--log-file=" + log, (dir / "rect-overlay").string(), "-p", "100x50", "-s",
                     "200x100"},
                    desktopEnvironment(desktop));
    // Under valgrind the start-up alone may take half a minute on a busy machine. The orderly
    // path starts once the constructor has returned, a little after the window is mapped: a quit
    // that comes while it still runs ends the process at once, with everything still allocated.
    ASSERT_TRUE(waitFor([&] { return desktop.overlays().size() == 1; }, 120s)) << program.err();
    std::this_thread::sleep_for(5s);
    program.signal(SIGQUIT);
    EXPECT_EQ(program.wait(120s), 0);
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    ASSERT_NE(text.str().find("LEAK SUMMARY"), std::string::npos) << text.str();
    for (const auto& block : ownBlocks(text.str()))
        ADD_FAILURE() << "still allocated at exit:\n" << block;
}

} // namespace

// What valgrind's summary counts as definitely lost, in bytes; -1 without a summary.
long definitelyLost(const std::string& log) {
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) {
        const size_t at = line.find("definitely lost: ");
        if (at == std::string::npos)
            continue;
        std::string digits;
        for (const char c : line.substr(at + sizeof "definitely lost: " - 1)) {
            if (c == ' ')
                break;
            if (c != ',')
                digits += c;
        }
        return std::stol(digits);
    }
    return -1;
}

// Regression: each overlay a host made and destroyed left about 70 bytes behind in GDK, a copy of
// the allowed backends and the regions GDK keeps under the input shape and the map. Whatever GDK
// keeps once per process, the bytes lost must not grow with the number of overlays.
TEST(Quit, LosesNothingPerOverlayMadeAndDestroyed) {
#ifdef RECT_OVERLAY_SANITIZED
    GTEST_SKIP() << "valgrind cannot run a sanitized program";
#endif
    Desktop desktop;
    auto lostAfter = [&](int overlays) {
        const ScratchDirectory scratch;
        const std::string log = scratch.path() + "/valgrind.log";
        std::vector<std::string> command{"/usr/bin/valgrind", "--leak-check=full",
                                         "--log-file=" + log};
        for (const std::string& word : clientCommand({"100", "50", "200", "100"}))
            command.push_back(word);
        Process client(command, desktopEnvironment(desktop));
        EXPECT_TRUE(waitFor([&] { return client.lines("ready") == 1; }, 120s)) << client.err();
        for (int i = 1; i < overlays; ++i) {
            client.send("anew");
            if (!waitFor([&] { return client.lines("ok") == size_t(i); }, 120s)) {
                ADD_FAILURE() << "overlay " << i << ": " << client.err();
                break;
            }
        }
        client.send("destroy");
        EXPECT_EQ(client.wait(120s), 0);
        const long lost = definitelyLost(log);
        EXPECT_GE(lost, 0) << "no summary in " << log;
        return lost;
    };
    const long few = lostAfter(20), many = lostAfter(120);
    EXPECT_EQ(many, few) << "definitely lost after 20 overlays: " << few
                         << " bytes, after 120: " << many;
}
