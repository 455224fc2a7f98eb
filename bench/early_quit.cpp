// How many SIGQUITs sent in the first milliseconds after the start a program misses: sent d ms
// after the fork, with SIGQUIT inherited ignored (as a script's & leaves it) and with the default
// disposition (as Python's Popen leaves it), for each program given and for a C program that
// installs its handler first thing (quit_first.c). A quit is taken when the program ends with
// status 0 and leaves no window on the screen; it is lost when the program still runs 1.2 s
// later, and kills when the program dies by the signal. At 0 ms the signal may reach the child
// before its exec, which no program can help.
//   rect-overlay-early-quit [NAME=BINARY...]
#include "desktop.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

struct Outcomes {
    int taken = 0, lost = 0, killed = 0, other = 0;
};

// Starts the command as a shell starts a program in the background: posix_spawn, with SIGQUIT
// ignored or at its default from the very start of the child (the harness's Process sets the
// disposition only after a thousand closes in the child, late enough to blur the first
// milliseconds), and with the desktop's environment.
pid_t launch(const Desktop& desktop, const std::vector<std::string>& command, bool ignored) {
    std::vector<std::string> entries;
    for (char** e = environ; *e; ++e)
        if (strncmp(*e, "DISPLAY=", 8) != 0 && strncmp(*e, "WAYLAND_DISPLAY=", 16) != 0)
            entries.emplace_back(*e);
    for (const std::string& e : desktopEnvironment(desktop))
        entries.push_back(e);
    std::vector<char*> env, argv;
    for (std::string& e : entries)
        env.push_back(e.data());
    env.push_back(nullptr);
    std::vector<std::string> words = command;
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t quit;
    sigemptyset(&quit);
    sigaddset(&quit, SIGQUIT);
    // The child inherits this process's dispositions, which are set before the spawn: ignored, or
    // reset to the default in the child.
    signal(SIGQUIT, ignored ? SIG_IGN : SIG_DFL);
    if (!ignored) {
        posix_spawnattr_setsigdefault(&attributes, &quit);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    }
    pid_t pid = -1;
    posix_spawn(&pid, argv[0], &files, &attributes, argv.data(), env.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&files);
    return pid;
}

// One start, the signal `after` its start, and what became of it.
void once(const Desktop& desktop, const std::vector<std::string>& command, bool ignored,
          std::chrono::milliseconds after, Outcomes& o) {
    const auto start = Clock::now();
    const pid_t pid = launch(desktop, command, ignored);
    std::this_thread::sleep_until(start + after);
    kill(pid, SIGQUIT);
    int status = 0;
    if (!waitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 1200ms, 1ms)) {
        ++o.lost;
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        waitFor([&] { return desktop.overlays().empty(); });
    } else if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && desktop.overlays().empty()) {
        ++o.taken;
    } else if (WIFSIGNALED(status)) {
        ++o.killed;
    } else {
        ++o.other;
    }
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
    const std::pair<bool, const char*> dispositions[] = {{true, "ignored"}, {false, "default"}};
    // outcomes[program][disposition][delay]; the programs take turns at every try, so that a
    // change in the machine's load falls on all of them alike.
    std::vector<std::vector<std::vector<Outcomes>>> outcomes(
        programs.size(),
        std::vector<std::vector<Outcomes>>(2, std::vector<Outcomes>(delays.size())));
    Desktop desktop;
    for (size_t d = 0; d < delays.size(); ++d)
        for (int i = 0; i < (delays[d] == 2ms ? 30 : 10); ++i)
            for (size_t p = 0; p < programs.size(); ++p)
                for (size_t q = 0; q < 2; ++q)
                    once(desktop, {programs[p].second, "-p", "100x50", "-s", "200x100"},
                         dispositions[q].first, delays[d], outcomes[p][q][d]);
    printf(
        "| SIGQUIT d ms after the start: lost of 10 (30 at 2 ms) | inherited | 0 | 2 ms | 5 ms | "
        "10 ms | 20 ms |\n|---|---|---|---|---|---|---|\n");
    for (size_t p = 0; p < programs.size(); ++p)
        for (size_t q = 0; q < 2; ++q) {
            printf("| %s | %s |", programs[p].first.c_str(), dispositions[q].second);
            for (const Outcomes& o : outcomes[p][q])
                printf(" %s |", cell(o).c_str());
            printf("\n");
        }
    return 0;
}
