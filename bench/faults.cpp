// Measures what a failing display does to the program and its hosts, and prints the tables; not
// part of the tests' pass or fail.
// - How often an X server that dies early in the overlay's start-up takes its host with it: the
//   server is killed at a random moment 0-200 ms after a program that embeds the overlay (the
//   test client) starts, and after rect-overlay itself starts, a number of times each (50 unless
//   the first argument says otherwise).
// - How long SIGQUIT takes to end rect-overlay on a display that never answers, or that answers
//   once and then stalls, against one that shows the outline: 200 ms after the start, inside the
//   start-up, and on a silent Wayland display also 6 s after it, once the constructor has
//   returned after its five-second limit and the program waits for the compositor.
// With the argument "bounds" it checks the two time bounds instead (see checkBounds), and fails
// when one is broken.
#include "desktop.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;

// How one run ended, as a person reads it.
std::string outcome(bool embedded, Process& host) {
    // A host that is still running after this has lived through the loss.
    const bool endedByItself = waitFor([&] { return !host.running(); }, 2s);
    if (embedded && !endedByItself) {
        host.send("destroy");
        const int status = host.wait();
        return status == 0 && host.lines("destroyed") == 1 ? "lived on, ended in order"
                                                           : "lived on, then failed";
    }
    if (!embedded && !endedByItself) {
        host.signal(SIGQUIT);
        return host.wait() == 0 ? "lived on until SIGQUIT, status 0" : "lived on, then failed";
    }
    const int status = host.wait();
    std::string said = host.err();
    // Display numbers and request counts differ from run to run.
    said = said.empty() ? "no message"
                        : "\"" +
                              std::regex_replace(said.substr(0, said.find('\n')),
                                                 std::regex("[0-9]+"), "N") +
                              "\"";
    return "ended by itself, status " + std::to_string(status) + ", " + said;
}

// Milliseconds from SIGQUIT to the program's end, on the display, the given time after the
// start; -1 when it did not end.
double quitMilliseconds(const std::vector<std::string>& environment,
                        std::chrono::milliseconds after) {
    Process program(overlayCommand({"-p", "100x50", "-s", "200x100"}), environment);
    waitFor([&] { return program.catches(SIGQUIT); });
    std::this_thread::sleep_for(after);
    const auto start = std::chrono::steady_clock::now();
    program.signal(SIGQUIT);
    if (!waitFor([&] { return !program.running(); }, patience, 1ms))
        return -1;
    return milliseconds(std::chrono::steady_clock::now() - start);
}

// Milliseconds from "destroy" to "destroyed" in the test client, with the X server stopped right
// after a move; -1 when the destructor did not return.
double destroyMilliseconds() {
    Desktop desktop;
    Process client(clientCommand({"100", "50", "200", "100"}), desktopEnvironment(desktop));
    waitFor([&] { return client.lines("ready") == 1; });
    client.send("set 600 400 200 100");
    waitFor([&] { return client.lines("ok") == 1; });
    desktop.pauseServer();
    const auto start = std::chrono::steady_clock::now();
    client.send("destroy");
    const bool returned = waitFor([&] { return client.lines("destroyed") == 1; }, patience, 1ms);
    const double elapsed = milliseconds(std::chrono::steady_clock::now() - start);
    desktop.resumeServer();
    client.wait();
    return returned ? elapsed : -1;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

// The bounds the program promises: SIGQUIT ends it within 100 ms while a display holds its start,
// and the library's destructor returns within a second whatever the X server does.
// Prints them, and fails when one is broken.
int checkBounds() {
    const FakeDisplay stalled(FakeDisplay::x11StalledAfterOneAnswer);
    std::vector<double> quits, destroys;
    for (int run = 0; run < 5; ++run) {
        quits.push_back(quitMilliseconds(stalled.environment(), 200ms));
        destroys.push_back(destroyMilliseconds());
    }
    const double quit = median(quits), destroy = median(destroys);
    printf("| bound, median of 5 | ms | at most |\n|---|---|---|\n");
    printf("| SIGQUIT 200 ms into a start that a stalled X display holds | %.1f | 100 |\n", quit);
    printf("| the destructor, X server stopped right after a move | %.1f | 1000 |\n", destroy);
    const bool kept = quit >= 0 && quit <= 100 && destroy >= 0 && destroy <= 1000;
    if (!kept)
        printf("a bound is broken\n");
    return kept ? 0 : 1;
}

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "bounds")
        return checkBounds();
    const int runs = argc > 1 ? std::atoi(argv[1]) : 50;
    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int> delay(0, 200);
    for (const bool embedded : {true, false}) {
        std::map<std::string, int> outcomes;
        for (int run = 0; run < runs; ++run) {
            Desktop desktop;
            Process host(embedded ? clientCommand({"100", "50", "200", "100"})
                                  : overlayCommand({"-p", "100x50", "-s", "200x100"}),
                         desktopEnvironment(desktop));
            std::this_thread::sleep_for(std::chrono::milliseconds(delay(random)));
            desktop.killServer(SIGKILL);
            const std::string what = outcome(embedded, host);
            fprintf(stderr, "%s\n", what.c_str());
            ++outcomes[what];
        }
        printf("| %s, server killed 0-200 ms after start | runs |\n|---|---|\n",
               embedded ? "library host" : "rect-overlay");
        for (const auto& [what, count] : outcomes)
            printf("| %s | %d |\n", what.c_str(), count);
        printf("\n");
    }

    printf("| SIGQUIT to the end, median of 7 (ms) | after start | |\n|---|---|---|\n");
    const Desktop desktop;
    const FakeDisplay silent(FakeDisplay::silentX11);
    const FakeDisplay stalled(FakeDisplay::x11StalledAfterOneAnswer);
    const FakeDisplay silentWayland(FakeDisplay::silentWayland);
    struct Row {
        const char* what;
        std::vector<std::string> environment;
        std::chrono::milliseconds after;
    };
    for (const Row& row :
         {Row{"an X display that shows the outline", desktopEnvironment(desktop), 200ms},
          Row{"an X display that never answers", silent.environment(), 200ms},
          Row{"an X display that answers once, then stalls", stalled.environment(), 200ms},
          Row{"a Wayland display that never answers", silentWayland.environment(), 200ms},
          Row{"a Wayland display that never answers", silentWayland.environment(), 6000ms}}) {
        std::vector<double> times;
        for (int run = 0; run < 7; ++run)
            times.push_back(quitMilliseconds(row.environment, row.after));
        printf("| %s | %lld ms | %.1f |\n", row.what, static_cast<long long>(row.after.count()),
               median(times));
    }
}
