// The orderly end: SIGQUIT while the outline shows, with no display, and no signal at all.
#include "desktop.h"

#include <gtest/gtest.h>

#include <csignal>
#include <dirent.h>
#include <fstream>
#include <thread>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const std::vector<std::string> region{"-p", "100x50", "-s", "200x100"};

bool outlineShows(const Desktop& desktop) {
    return near(desktop.pixel(100, 100), outlineOver(backdrop, 1));
}

// Ends the process with SIGQUIT and returns how long it took to go.
std::chrono::milliseconds quitTime(Process& program, int signals = 1) {
    const auto start = Clock::now();
    for (int i = 0; i < signals; ++i)
        program.signal(SIGQUIT);
    EXPECT_EQ(program.wait(), 0);
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
}

struct QuitCase {
    const char* name;
    std::chrono::milliseconds after; // how long the outline shows before the signal
    int signals;
    bool quitIgnored; // as a process started with & by a non-interactive shell inherits it
};

void PrintTo(const QuitCase& c, std::ostream* os) { *os << c.name; }

class Quit : public testing::TestWithParam<QuitCase> {};

TEST_P(Quit, EndsAtOnceWithStatusZeroAndTheWindowGone) {
    const QuitCase& c = GetParam();
    Desktop desktop;
    Process program(overlayCommand(region), desktopEnvironment(desktop), c.quitIgnored);
    ASSERT_TRUE(waitFor([&] { return outlineShows(desktop); })) << program.err();
    std::this_thread::sleep_for(c.after);
    ASSERT_TRUE(outlineShows(desktop));
    EXPECT_LT(quitTime(program, c.signals), 300ms);
    EXPECT_TRUE(desktop.overlays().empty());
    EXPECT_TRUE(waitFor([&] { return near(desktop.pixel(100, 100), backdrop); }));
    EXPECT_EQ(program.err(), "");
}

INSTANTIATE_TEST_SUITE_P(Table, Quit,
                         testing::Values(QuitCase{"Early", 0ms, 1, false},
                                         QuitCase{"AfterSeveralWaits", 2500ms, 1, false},
                                         QuitCase{"Burst", 700ms, 5, false},
                                         QuitCase{"InheritedIgnored", 300ms, 1, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Quit, WithNoDisplayKeepsRunningUntilTheSignal) {
    Process program(overlayCommand(region), {});
    ASSERT_TRUE(waitFor([&] { return !program.err().empty(); }));
    std::this_thread::sleep_for(1200ms);
    EXPECT_TRUE(program.running());
    EXPECT_LT(quitTime(program), 300ms);
    EXPECT_EQ(program.err(), "rect-overlay: failed gdk_init_check\n");
}

// Voluntary context switches of every thread: how often the process woke up.
long wakeUps(pid_t pid) {
    long total = 0;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = opendir(tasks.c_str());
    for (dirent* entry; dir && (entry = readdir(dir));) {
        std::ifstream status(tasks + "/" + entry->d_name + "/status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
                total += std::stol(line.substr(24));
    }
    if (dir)
        closedir(dir);
    return total;
}

TEST(Quit, WithoutTheSignalShowsOnAndSleeps) {
    Desktop desktop;
    Process program(overlayCommand(region), desktopEnvironment(desktop));
    ASSERT_TRUE(waitFor([&] { return outlineShows(desktop); })) << program.err();
    std::this_thread::sleep_for(500ms);
    const auto cpuBefore = program.cpuTime();
    const long wakeUpsBefore = wakeUps(program.pid());
    std::this_thread::sleep_for(5s);
    EXPECT_TRUE(program.running());
    EXPECT_TRUE(outlineShows(desktop));
    EXPECT_LE(program.cpuTime() - cpuBefore, 20ms);
    // About one wake-up a second for the quit wait; nothing else should stir.
    const long woke = wakeUps(program.pid()) - wakeUpsBefore;
    EXPECT_GE(woke, 4);
    EXPECT_LE(woke, 12);
    EXPECT_LT(quitTime(program), 300ms);
}

} // namespace
