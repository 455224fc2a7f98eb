// How many SIGQUITs sent in the first milliseconds after the start a program misses: sent d ms
// after the fork, with SIGQUIT inherited ignored (as a script's & leaves it) and with the default
// disposition (as Python's Popen leaves it), for each program given and for a C program that
// installs its handler first thing (quit_first.c). A quit is taken when the program ends with
// status 0 and leaves no window on the screen; it is lost when the program still runs 1.2 s
// later, and kills when the program dies by the signal.
//   rect-overlay-early-quit [NAME=BINARY...]
#include "desktop.h"

#include <csignal>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

struct Outcomes {
    int taken = 0, lost = 0, killed = 0, other = 0;
};

Outcomes tries(const Desktop& desktop, const std::vector<std::string>& command,
               InheritedQuit inherited, std::chrono::milliseconds after, int count) {
    Outcomes o;
    for (int i = 0; i < count; ++i) {
        const auto start = Clock::now();
        Process program(command, desktopEnvironment(desktop), inherited);
        std::this_thread::sleep_until(start + after);
        program.signal(SIGQUIT);
        std::this_thread::sleep_until(start + after + 1200ms);
        if (program.running()) {
            ++o.lost;
            program.signal(SIGKILL);
            program.wait();
            waitFor([&] { return desktop.overlays().empty(); });
            continue;
        }
        const int status = program.wait();
        if (status == 0 && desktop.overlays().empty())
            ++o.taken;
        else if (status == -1)
            ++o.killed;
        else
            ++o.other;
    }
    return o;
}

std::string cell(const Outcomes& o) {
    std::string text = std::to_string(o.lost);
    if (o.killed)
        text += " (" + std::to_string(o.killed) + " killed)";
    if (o.other)
        text += " (" + std::to_string(o.other) + " other)";
    return text;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::pair<std::string, std::string>> programs = {
        {"rect-overlay", RECT_OVERLAY_BINARY}};
    for (int i = 1; i < argc; ++i) {
        const std::string given = argv[i];
        const size_t equals = given.find('=');
        programs.emplace_back(given.substr(0, equals), given.substr(equals + 1));
    }
    programs.emplace_back("C program, handler first in main", QUIT_FIRST_BINARY);
    const std::vector<std::chrono::milliseconds> delays = {0ms, 2ms, 5ms, 10ms, 20ms};
    Desktop desktop;
    printf(
        "| SIGQUIT d ms after the start: lost of 10 (30 at 2 ms) | inherited | 0 | 2 ms | 5 ms | "
        "10 ms | 20 ms |\n|---|---|---|---|---|---|---|\n");
    for (const auto& [name, binary] : programs)
        for (const auto& [inherited, how] : {std::pair{InheritedQuit::ignored, "ignored"},
                                             {InheritedQuit::byDefault, "default"}}) {
            printf("| %s | %s |", name.c_str(), how);
            for (const auto d : delays) {
                const std::vector<std::string> command = {binary, "-p", "100x50", "-s", "200x100"};
                printf(" %s |",
                       cell(tries(desktop, command, inherited, d, d == 2ms ? 30 : 10)).c_str());
                fflush(stdout);
            }
            printf("\n");
        }
    return 0;
}
