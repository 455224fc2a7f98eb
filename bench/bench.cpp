// Measures what users notice: how soon the outline shows, what it costs to keep it showing and
// to move it, on the program's side and on the X server's, and how fast it follows setRect.
// Prints a table; not part of the tests' pass or fail.
#include "desktop.h"
#include "screen_memory.h"
#include "wayland_session.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sched.h>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int runs = 7;
const uint32_t red = 0xcc0000;
const std::vector<MonitorLayout> fullHd = {{0, 0, 1920, 1080}};
const std::vector<MonitorLayout> ultraHd = {{0, 0, 3840, 2160}};

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Polls one pixel as fast as the server answers until it shows the colour.
bool shows(const Desktop& desktop, int x, int y, uint32_t colour,
           std::chrono::milliseconds limit = 5000ms) {
    return waitFor([&] { return near(desktop.pixel(x, y), colour); }, limit, 200us);
}

// The pages the process alone holds, Private_Clean and Private_Dirty of smaps_rollup: unlike the
// resident set, they leave out the shared libraries' pages that other processes map too.
long privateKilobytes(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
    long total = 0;
    for (std::string key; in >> key;) {
        long kb = 0;
        if ((key == "Private_Clean:" || key == "Private_Dirty:") && in >> kb)
            total += kb;
    }
    return total;
}

// The resident kilobytes of each file the process maps (its shared objects, the program, fonts
// and caches), from smaps, with its anonymous memory under "[anonymous]" and the heap and the
// stack under their own names.
std::map<std::string, long> residentByMapping(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/smaps");
    std::map<std::string, long> resident;
    std::string mapping = "[anonymous]";
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string first;
        fields >> first;
        if (first == "Rss:") {
            long kb = 0;
            fields >> kb;
            resident[mapping] += kb;
        } else if (first.find('-') != std::string::npos && first.back() != ':') {
            // "start-end perms offset device inode [path]"
            std::string skip, path;
            fields >> skip >> skip >> skip >> skip;
            std::getline(fields >> std::ws, path);
            mapping = path.empty() ? "[anonymous]" : path;
        }
    }
    return resident;
}

// How many shared objects the process maps, the dynamic loader among them.
int sharedObjects(const std::map<std::string, long>& mappings) {
    return int(std::count_if(mappings.begin(), mappings.end(), [](const auto& m) {
        const std::string name = std::filesystem::path(m.first).filename().string();
        return name.size() > 3 && (name.compare(name.size() - 3, 3, ".so") == 0 ||
                                   name.find(".so.") != std::string::npos);
    }));
}

struct StartUp {
    double milliseconds;
    long kilobytes;
    long privateKb = -1;
    std::map<std::string, long> mappings = {}; // resident kilobytes by what is mapped
};

StartUp startUp(const Desktop& desktop, const std::vector<std::string>& command) {
    const auto start = Clock::now();
    Process program(command, desktopEnvironment(desktop));
    if (!shows(desktop, 100, 100, red))
        return {-1, -1};
    const double ms = millisecondsSince(start);
    std::this_thread::sleep_for(300ms);
    const long kb = program.residentKilobytes();
    const long privateKb = privateKilobytes(program.pid());
    // Let the screen settle back to the bare desktop before the next run.
    program.signal(SIGKILL);
    program.wait();
    shows(desktop, 100, 100, backdrop);
    return {ms, kb, privateKb};
}

const std::vector<std::string> ourCommand = overlayCommand({"-p", "100x50", "-s", "200x100"});
const std::vector<std::string> floorCommand = {RECT_OVERLAY_FLOOR, "100", "50", "200", "100"};

struct StartUps {
    std::vector<double> ours, floor, oursKb, floorKb, oursPrivateKb, floorPrivateKb;
};

// Runs ours and the floor (or another reference) in turn, alternating which goes first, so that
// neither profits from the other's warm caches. `desktop` gives the desktop for each run: one
// shared desktop, or a fresh server for every run.
template <typename DesktopFor>
StartUps startUps(DesktopFor desktop, const std::vector<std::string>& reference = floorCommand) {
    StartUps s;
    for (int run = 0; run < runs; ++run) {
        StartUp a, b;
        auto ours = [&] { a = startUp(desktop(), ourCommand); };
        auto floor = [&] { b = startUp(desktop(), reference); };
        if (run % 2)
            ours(), floor();
        else
            floor(), ours();
        s.ours.push_back(a.milliseconds), s.oursKb.push_back(double(a.kilobytes));
        s.floor.push_back(b.milliseconds), s.floorKb.push_back(double(b.kilobytes));
        s.oursPrivateKb.push_back(double(a.privateKb));
        s.floorPrivateKb.push_back(double(b.privateKb));
    }
    return s;
}

size_t answers(const Process& client) {
    const std::string out = client.out();
    return size_t(std::count(out.begin(), out.end(), '\n'));
}

// How often a second the outline's place changes on the screen while setRect is called `rate`
// times a second for two seconds, going round `places` places 500 pixels apart (two would alias
// with a frame rate of half the calls; three with moves paced to one in three calls, as they are
// when the server takes 25 to 31 ms for one at 96 to 120 calls a second). The row that crosses
// every place is read out of the server's memory every half millisecond: the reads take none of
// the server's time, and a place shows for a compositor frame at least, many of these. -1 when
// the screen's memory was not found, or too few reads came through.
double shownRate(const ScreenMemory& screen, const Process& program, int rate, int places = 3) {
    if (!screen.found())
        return -1;
    const size_t before = answers(program);
    const auto sweepStart = Clock::now();
    program.send("sweep " + std::to_string(rate) + " " + std::to_string(2 * rate) + " " +
                 std::to_string(places));
    int shown = 0, place = -1;
    size_t reads = 0;
    const int width = 100 + 500 * (places - 1) + 1;
    for (; answers(program) == before; std::this_thread::sleep_for(500us)) {
        const std::vector<uint32_t> row = screen.row(0, 100, width);
        if (row.empty())
            continue;
        ++reads;
        int showing = -1, count = 0;
        for (int i = 0; i < places; ++i)
            if (near(row[size_t(100 + 500 * i)], red))
                showing = i, ++count;
        if (count == 1 && showing != place) {
            shown += place >= 0;
            place = showing;
        }
    }
    const double seconds = millisecondsSince(sweepStart) / 1000;
    // A reader that was kept from the processor for long could miss places: a read every 4 ms
    // at least, a quarter of a 60 Hz frame.
    if (double(reads) < seconds * 250)
        return -1;
    return shown / seconds;
}

struct MoveCosts {
    double client, server, compositor; // CPU per move (ms)
    double latency;                    // setRect to the new outline on screen, median (ms)
    double shownRate;                  // changes of place on the screen a second, at 120 calls
};

// CPU per move of the client (the thread that calls setRect, the redraw request, the repaint),
// of the X server and of the compositor: over moves 100 ms apart, less what each uses idle over
// as long. Then the time from setRect to the new outline on the screen, and how often a second
// the outline's place changes on the screen while setRect is called 120 times a second.
MoveCosts moveCosts(const std::string& client, const std::vector<MonitorLayout>& monitors,
                    const Session& session = picomAlone) {
    Desktop desktop(session, monitors);
    Process program({client, "100", "50", "200", "100"}, desktopEnvironment(desktop));
    shows(desktop, 100, 100, red);
    std::this_thread::sleep_for(500ms);
    auto cpu = [&] {
        return std::vector<double>{milliseconds(program.cpuTime()),
                                   milliseconds(cpuTimeOf(desktop.serverProcess())),
                                   milliseconds(cpuTimeOf(desktop.compositorProcess()))};
    };
    const int moves = 40;
    const auto spacing = 100ms;
    std::vector<double> start = cpu();
    std::this_thread::sleep_for(moves * spacing);
    std::vector<double> idle = cpu();
    for (int i = 0; i < moves; ++i) {
        program.send(i % 2 ? "set 100 50 200 100" : "set 600 50 200 100");
        std::this_thread::sleep_for(spacing);
    }
    const std::vector<double> busy = cpu();
    auto perMove = [&](size_t i) { return ((busy[i] - idle[i]) - (idle[i] - start[i])) / moves; };
    MoveCosts costs{perMove(0), perMove(1), perMove(2), 0, 0};

    std::vector<double> latencies;
    for (int i = 0; i < 60; ++i) {
        const int left = i % 2 ? 100 : 600;
        const auto sent = Clock::now();
        program.send("set " + std::to_string(left) + " 50 200 100");
        if (shows(desktop, left, 100, red))
            latencies.push_back(millisecondsSince(sent));
        std::this_thread::sleep_for(20ms);
    }
    costs.latency = median(latencies);

    costs.shownRate = shownRate(ScreenMemory(desktop), program, 120);
    return costs;
}

// Runs every thread of the X server and of the compositor on one core, the last one this
// process may use, as on a small or busy machine.
void shareOneCore(const std::vector<pid_t>& processes) {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    sched_getaffinity(0, sizeof allowed, &allowed);
    int last = 0;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &allowed))
            last = cpu;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(last, &one);
    for (const pid_t pid : processes)
        for (const auto& task :
             std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task"))
            sched_setaffinity(pid_t(std::stol(task.path().filename().string())), sizeof one, &one);
}

// How many changes of place a second the screen shows at each rate of setRect, at 3840x2160
// under picom (xrender), with the X server and picom on one core or left where the system puts
// them.
std::vector<double> shownAtRates(const std::string& client, const std::vector<int>& rates,
                                 bool oneCore) {
    Desktop desktop(picomAlone, ultraHd);
    if (oneCore)
        shareOneCore({desktop.serverProcess(), desktop.compositorProcess()});
    Process program({client, "100", "50", "200", "100"}, desktopEnvironment(desktop));
    shows(desktop, 100, 100, red);
    const ScreenMemory screen(desktop);
    std::vector<double> result;
    for (const int rate : rates) {
        std::this_thread::sleep_for(500ms);
        result.push_back(shownRate(screen, program, rate, 7));
    }
    return result;
}

// X server CPU per move at 3840x2160 for regions of several sizes, each moved back and forth
// over a distance, under one compositor: what a move costs the server beyond the outline's own
// pixels, the area inside it and the box that holds the old and the new region.
struct MoveRow {
    const char* name;
    int width, height, distance;
};
const std::vector<MoveRow> moveRows{{"100x100, 1000 px away", 100, 100, 1000},
                                    {"800x600, 10 px away", 800, 600, 10},
                                    {"800x600, 1000 px away", 800, 600, 1000},
                                    {"3000x2000, 10 px away", 3000, 2000, 10}};

// The CPU per move (ms) of the two processes that `cpu` reads: 40 moves 60 ms apart between the
// two places, less what they use idle over as long.
template <typename Cpu>
std::pair<double, double> cpuPerMove(const Process& program, const std::string& at,
                                     const std::string& away, Cpu cpu) {
    const int moves = 40;
    const auto spacing = 60ms;
    const std::pair<double, double> start = cpu();
    std::this_thread::sleep_for(moves * spacing);
    const std::pair<double, double> idle = cpu();
    for (int i = 0; i < moves; ++i) {
        program.send(i % 2 ? at : away);
        std::this_thread::sleep_for(spacing);
    }
    const std::pair<double, double> busy = cpu();
    auto perMove = [&](double s, double i, double b) { return ((b - i) - (i - s)) / moves; };
    return {perMove(start.first, idle.first, busy.first),
            perMove(start.second, idle.second, busy.second)};
}

// The commands that move a region of the row to its place and away from it.
std::pair<std::string, std::string> rowMoves(const MoveRow& row) {
    const std::string size = " 50 " + std::to_string(row.width) + " " + std::to_string(row.height);
    return {"set 100" + size, "set " + std::to_string(100 + row.distance) + size};
}

struct RowCost {
    double client, server; // CPU per move (ms)
};

// Each client in turn on one desktop, every row, 40 moves 60 ms apart, less the CPU of as long
// idle.
std::vector<std::vector<RowCost>> rowCosts(const Session& session,
                                           const std::vector<std::string>& clients) {
    Desktop desktop(session, ultraHd);
    std::vector<std::vector<RowCost>> result(clients.size());
    for (const MoveRow& row : moveRows)
        for (size_t c = 0; c < clients.size(); ++c) {
            const std::string w = std::to_string(row.width), h = std::to_string(row.height);
            const auto [at, away] = rowMoves(row);
            Process program({clients[c], "100", "50", w, h}, desktopEnvironment(desktop));
            shows(desktop, 100, 100, red);
            std::this_thread::sleep_for(300ms);
            const auto [client, server] = cpuPerMove(program, at, away, [&] {
                return std::pair{milliseconds(program.cpuTime()),
                                 milliseconds(cpuTimeOf(desktop.serverProcess()))};
            });
            result[c].push_back({client, server});
            program.signal(SIGKILL);
            program.wait();
            shows(desktop, 100, 100, backdrop);
        }
    return result;
}

void printRowCosts(const std::vector<std::string>& clients) {
    for (const Session* session : {&xcompmgrAlone, &picomAlone}) {
        const auto costs = rowCosts(*session, clients);
        printf("\n| 3840x2160, %s, per move: region, move |", session->name);
        for (size_t c = 0; c < clients.size(); ++c)
            printf(" X server CPU (ms), client %zu | program CPU (ms), client %zu |", c + 1, c + 1);
        printf("\n|---|");
        for (size_t c = 0; c < clients.size(); ++c)
            printf("---|---|");
        for (size_t r = 0; r < moveRows.size(); ++r) {
            printf("\n| %s |", moveRows[r].name);
            for (const auto& column : costs)
                printf(" %.2f | %.2f |", column[r].server, column[r].client);
        }
        printf("\n");
        for (size_t c = 0; c < clients.size(); ++c)
            printf("client %zu: X server CPU, 3000x2000 / 100x100: %.2f\n", c + 1,
                   costs[c][3].server / costs[c][0].server);
    }
}

// The client's resident memory before a burst of ten million setRect calls from eight threads,
// and after it, once the burst has drained and the last region shows.
std::pair<long, long> burstMemory() {
    Desktop desktop;
    Process client(clientCommand({"100", "50", "200", "100"}), desktopEnvironment(desktop));
    shows(desktop, 100, 100, red);
    std::this_thread::sleep_for(300ms);
    const long before = client.residentKilobytes();
    client.send("storm 8 1250000");
    waitFor([&] { return answers(client) == 2; }, 300s, 1ms); // "ready", then "ok"
    client.send("set 700 400 100 100");
    shows(desktop, 700, 450, red, 300000ms);
    std::this_thread::sleep_for(300ms);
    return {before, client.residentKilobytes()};
}

// Start-up to the outline on sway, natively or through XWayland, read with grim as fast as it
// answers (a few milliseconds a grab); and the memory once shown.
StartUp swayStartUp(const WaylandSession& session, const std::vector<std::string>& environment,
                    const std::vector<std::string>& command = ourCommand) {
    auto showsRed = [&] { return near(session.grab(100, 100, 1, 1).pixel(100, 100), red); };
    const auto start = Clock::now();
    Process program(session.command(command, environment), {});
    if (!waitFor(showsRed, 10000ms, 0us)) {
        fprintf(stderr, "%s showed no outline: %s\n", command[0].c_str(), program.err().c_str());
        return {-1, -1};
    }
    const double ms = millisecondsSince(start);
    std::this_thread::sleep_for(300ms);
    const long kb = program.residentKilobytes();
    std::map<std::string, long> mappings = residentByMapping(program.pid());
    program.signal(SIGTERM);
    program.wait();
    waitFor([&] { return !showsRed(); }, 5000ms, 0us);
    return {ms, kb, -1, std::move(mappings)};
}

// The shared objects of the layer shell's and the floor's last start-up side by side, and the
// resident kilobytes of everything either maps, largest first: where the memory between the two
// lies.
void printMappings(const std::map<std::string, long>& ours,
                   const std::map<std::string, long>& floor) {
    printf("\n| under sway, once shown | layer shell | Wayland floor |\n|---|---|---|\n");
    printf("| shared objects mapped | %d | %d |\n", sharedObjects(ours), sharedObjects(floor));
    std::map<std::string, std::pair<long, long>> both;
    for (const auto& [name, kb] : ours)
        both[std::filesystem::path(name).filename().string()].first += kb;
    for (const auto& [name, kb] : floor)
        both[std::filesystem::path(name).filename().string()].second += kb;
    std::vector<std::pair<std::string, std::pair<long, long>>> rows(both.begin(), both.end());
    std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
        return std::max(a.second.first, a.second.second) >
               std::max(b.second.first, b.second.second);
    });
    long oursTotal = 0, floorTotal = 0;
    for (const auto& [name, kb] : rows) {
        oursTotal += kb.first, floorTotal += kb.second;
        if (kb.first != 0 || kb.second != 0)
            printf("| Rss of %s (KiB) | %ld | %ld |\n", name.c_str(), kb.first, kb.second);
    }
    printf("| Rss, all (KiB) | %ld | %ld |\n", oursTotal, floorTotal);
}

// Under sway, setRect 120 times a second for two seconds, going round three places: how many
// commits a second the program makes, each a change of place that the compositor shows at its
// next frame, against the output's refresh rate. The commits are counted in libwayland's own
// trace of the program's requests.
struct Pacing {
    double commits; // a second
    double refresh; // the output's frames a second
};

Pacing swayPacing() {
    WaylandSession session(Compositor::sway, {{0, 0, 1920, 1080, 1}});
    const std::string outputs = session.swaymsgOutput({"-t", "get_outputs", "-r"});
    const size_t at = outputs.find("\"refresh\":");
    const double refresh = at == std::string::npos ? -1 : std::stod(outputs.substr(at + 10)) / 1000;
    Process client(
        session.command(clientCommand({"100", "50", "200", "100"}), {"WAYLAND_DEBUG=client"}), {});
    auto commits = [&] {
        const std::string trace = client.err();
        size_t count = 0;
        for (size_t i = trace.find(".commit()"); i != std::string::npos;
             i = trace.find(".commit()", i + 1))
            count += trace.rfind("-> wl_surface@", i) != std::string::npos;
        return count;
    };
    waitFor([&] { return client.out() == "ready\n"; }, 10000ms);
    waitFor([&] { return near(session.grab(100, 100, 1, 1).pixel(100, 100), red); }, 10000ms);
    std::this_thread::sleep_for(300ms);
    const size_t before = commits(), answered = answers(client);
    const auto start = Clock::now();
    client.send("sweep 120 240");
    waitFor([&] { return answers(client) > answered; }, 30000ms, 1ms);
    const double seconds = millisecondsSince(start) / 1000;
    return {double(commits() - before) / seconds, refresh};
}

struct OnDesktop {
    double onTopAgain; // a window mapped over the outline, until the outline shows over it
    double restart;    // the desktop restarted, until the outline shows again
    double stormCpu;   // CPU of each of two overlays under 100 windows mapped and raised
};

OnDesktop onDesktop(const Session& session) {
    Desktop desktop(session);
    const std::vector<std::string> region{"-p", "100x50", "-s", "200x100"};
    Process program(overlayCommand(region), desktopEnvironment(desktop));
    shows(desktop, 100, 100, red, 10000ms);
    const uint32_t plain = 0x208020, onPlain = outlineOver(plain, 1);
    std::vector<double> onTop;
    for (int run = 0; run < runs; ++run) {
        const auto start = Clock::now();
        const Window w = desktop.mapWindow(20, 0, 1300, 900, plain);
        if (shows(desktop, 200, 100, plain) && shows(desktop, 100, 100, onPlain))
            onTop.push_back(millisecondsSince(start));
        XDestroyWindow(desktop.x(), w);
        XSync(desktop.x(), False);
        shows(desktop, 200, 100, backdrop);
    }

    Process other(overlayCommand({"-p", "150x80", "-s", "200x100"}), desktopEnvironment(desktop));
    shows(desktop, 150, 130, red, 10000ms);
    const double before = milliseconds(program.cpuTime()),
                 otherBefore = milliseconds(other.cpuTime());
    std::vector<Window> storm;
    for (int i = 0; i < 100; ++i) {
        storm.push_back(desktop.mapWindow(20 + i % 10, i % 7, 1300, 900, plain));
        XRaiseWindow(desktop.x(), storm.back());
    }
    XSync(desktop.x(), False);
    waitFor([&] { return desktop.viewable(storm); }, 30000ms);
    shows(desktop, 100, 100, onPlain, 20000ms);
    shows(desktop, 150, 130, onPlain, 20000ms);
    const double stormCpu = std::max(milliseconds(program.cpuTime()) - before,
                                     milliseconds(other.cpuTime()) - otherBefore);
    for (const Window w : storm)
        XDestroyWindow(desktop.x(), w);
    other.signal(SIGQUIT);
    other.wait();
    XSync(desktop.x(), False);
    shows(desktop, 200, 100, backdrop, 20000ms);

    const auto start = Clock::now();
    desktop.restartSession();
    const double restart = shows(desktop, 100, 100, red, 10000ms) ? millisecondsSince(start) : -1;
    return {median(onTop), restart, stormCpu};
}

// How long a window mapped over the outline hides it while windows keep coming, one every 10 ms
// for three seconds: the longest such time in the first second of the burst and after it. The
// overlay reads the stacking after short pauses at first and longer ones once a burst lasts.
struct BurstCover {
    double first, later;
};

BurstCover burstCover() {
    Desktop desktop(picomAlone);
    Process program(ourCommand, desktopEnvironment(desktop));
    shows(desktop, 100, 100, red, 10000ms);
    const uint32_t plain = 0x208020, onPlain = outlineOver(plain, 1);
    std::vector<Window> windows;
    BurstCover longest{0, 0};
    const auto start = Clock::now();
    auto lastMap = start - 1s;
    double hiddenSince = -1;
    for (double t = 0; t < 3000; t = millisecondsSince(start)) {
        if (Clock::now() - lastMap >= 10ms) {
            windows.push_back(desktop.mapWindow(50, 30, 300, 200, plain));
            lastMap = Clock::now();
        }
        const bool onTop = near(desktop.pixel(100, 100), onPlain);
        if (!onTop && hiddenSince < 0) {
            hiddenSince = t;
        } else if (onTop && hiddenSince >= 0) {
            double& record = hiddenSince < 1000 ? longest.first : longest.later;
            record = std::max(record, t - hiddenSince);
            hiddenSince = -1;
        }
    }
    for (const Window w : windows)
        XDestroyWindow(desktop.x(), w);
    XSync(desktop.x(), False);
    return longest;
}

} // namespace

// The changes of place shown at each rate, on one core and on separate ones: each client given
// (the test client unless given) and the bare reshape of the same window, as a table.
void printShownAtRates(std::vector<std::string> clients) {
    const std::vector<int> rates{32, 48, 64, 96, 120};
    if (clients.empty())
        clients.push_back(OVERLAY_CLIENT_BINARY);
    clients.push_back(RESHAPE_BINARY);
    for (const bool oneCore : {true, false}) {
        printf("\n| 3840x2160, picom xrender, X server and picom %s: setRect a second |",
               oneCore ? "on one core" : "on separate cores");
        for (const int rate : rates)
            printf(" %d |", rate);
        printf("\n|---|");
        for (size_t i = 0; i < rates.size(); ++i)
            printf("---|");
        for (const std::string& client : clients) {
            printf("\n| changes of place shown a second, %s |",
                   client == RESHAPE_BINARY          ? "bare Xlib reshape"
                   : client == OVERLAY_CLIENT_BINARY ? "shaped"
                                                     : client.c_str());
            for (const double rate : shownAtRates(client, rates, oneCore))
                printf(" %.1f |", rate);
        }
        printf("\n");
    }
}

// Under sway at 3840x2160, the layer surface's CPU per move and sway's, for the regions and
// distances of the X11 rows: a draw clips to the old and the new stroke and damages their boxes,
// so both should follow the outline, not the area inside it.
void printSwayRowCosts() {
    WaylandSession session(Compositor::sway, {{0, 0, 3840, 2160, 1}});
    const std::vector<pid_t> sway = session.processesNamed("sway");
    printf("\n| under sway, 3840x2160, per move: region, move | layer surface CPU (ms) | sway CPU "
           "(ms) "
           "|\n|---|---|---|\n");
    for (const MoveRow& row : moveRows) {
        const std::string w = std::to_string(row.width), h = std::to_string(row.height);
        const auto [at, away] = rowMoves(row);
        Process client(session.command(clientCommand({"100", "50", w, h}), {}), {});
        waitFor([&] { return client.out() == "ready\n"; }, 10000ms);
        waitFor([&] { return near(session.grab(100, 100, 1, 1).pixel(100, 100), red); }, 10000ms);
        std::this_thread::sleep_for(300ms);
        const auto [program, compositor] = cpuPerMove(client, at, away, [&] {
            double swayCpu = 0;
            for (const pid_t pid : sway)
                swayCpu += milliseconds(cpuTimeOf(pid));
            return std::pair{milliseconds(client.cpuTime()), swayCpu};
        });
        printf("| %s | %.2f | %.2f |\n", row.name, program, compositor);
        client.signal(SIGTERM);
        client.wait();
    }
}

// Start-up and memory against the XWayland path and the Wayland floor, and the pacing of moves,
// under sway. The three go in turn, in an order that changes from run to run.
void waylandTable(const std::vector<std::string>& ours) {
    // The session's user may not reach the build tree: the floor runs from a copy that anyone
    // may run, as the session's copies of the project's programs do.
    const std::filesystem::path floorCopy =
        std::filesystem::temp_directory_path() /
        ("rect-overlay-wayland-floor-" + std::to_string(getpid()));
    std::filesystem::copy_file(WAYLAND_FLOOR, floorCopy,
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::permissions(floorCopy, std::filesystem::perms(0755));
    const std::vector<std::string> floor = {floorCopy.string(), "100", "50", "200", "100"};
    std::vector<double> native, xwayland, bare, nativeKb, xwaylandKb, bareKb;
    std::map<std::string, long> nativeMappings, bareMappings;
    {
        WaylandSession session(Compositor::sway);
        swayStartUp(session, {"GDK_BACKEND=x11"}); // XWayland starts with its first client
        for (int run = 0; run < runs; ++run) {
            std::vector<std::function<void()>> each{
                [&] {
                    const StartUp a = swayStartUp(session, {}, ours);
                    native.push_back(a.milliseconds), nativeKb.push_back(double(a.kilobytes));
                    nativeMappings = a.mappings;
                },
                [&] {
                    const StartUp b = swayStartUp(session, {"GDK_BACKEND=x11"}, ours);
                    xwayland.push_back(b.milliseconds), xwaylandKb.push_back(double(b.kilobytes));
                },
                [&] {
                    const StartUp c = swayStartUp(session, {}, floor);
                    bare.push_back(c.milliseconds), bareKb.push_back(double(c.kilobytes));
                    bareMappings = c.mappings;
                }};
            std::rotate(each.begin(), each.begin() + run % 3, each.end());
            for (const auto& measure : each)
                measure();
        }
    }
    std::filesystem::remove(floorCopy);
    const Pacing pacing = swayPacing();
    printSwayRowCosts();
    printf("\n| under sway | layer shell | XWayland | ratio | target | Wayland floor | layer shell "
           "/ floor | target |\n|---|---|---|---|---|---|---|---|\n");
    printf(
        "| start-up to visible outline, median of %d (ms) | %.1f | %.1f | %.2f | <= 1.1 | %.1f | "
        "%.2f | <= 1.2 |\n",
        runs, median(native), median(xwayland), median(native) / median(xwayland), median(bare),
        median(native) / median(bare));
    printf(
        "| resident memory once shown, median (KiB) | %.0f | %.0f | %.2f | <= 1.2 | %.0f | %.2f | "
        "<= 1.2 |\n",
        median(nativeKb), median(xwaylandKb), median(nativeKb) / median(xwaylandKb), median(bareKb),
        median(nativeKb) / median(bareKb));
    printf("\n| under sway, setRect at 120 a second | commits a second | output frames a second | "
           "ratio | target |\n|---|---|---|---|---|\n");
    printf("| changes of place shown | %.1f | %.1f | %.2f | 0.9 to 1.1 |\n", pacing.commits,
           pacing.refresh, pacing.commits / pacing.refresh);
    printMappings(nativeMappings, bareMappings);
}

struct StartUpTable {
    StartUps warm, first;
};

StartUpTable startUpTable(const Desktop& shared, const std::vector<std::string>& reference) {
    StartUpTable t;
    // Later clients: the X server's caches are warm.
    t.warm = startUps([&]() -> const Desktop& { return shared; }, reference);
    // The first GDK client of a fresh server fills GDK's visual cache on the root window.
    std::unique_ptr<Desktop> fresh;
    t.first = startUps(
        [&]() -> const Desktop& {
            fresh = std::make_unique<Desktop>();
            return *fresh;
        },
        reference);
    return t;
}

void printStartUps(const StartUpTable& t, const char* reference) {
    printf("| measure | rect-overlay | %s | ratio |\n|---|---|---|---|\n", reference);
    auto versus = [](const char* what, const std::vector<double>& ours,
                     const std::vector<double>& floor, const char* format) {
        printf("| %s | ", what);
        printf(format, median(ours));
        printf(" | ");
        printf(format, median(floor));
        printf(" | %.2f |\n", median(ours) / median(floor));
    };
    versus("start-up to visible outline, later client, median of 7 (ms)", t.warm.ours, t.warm.floor,
           "%.1f");
    versus("resident memory once shown, later client, median (KiB)", t.warm.oursKb, t.warm.floorKb,
           "%.0f");
    versus("start-up to visible outline, first client of a server, median of 7 (ms)", t.first.ours,
           t.first.floor, "%.1f");
    versus("resident memory once shown, first client of a server, median (KiB)", t.first.oursKb,
           t.first.floorKb, "%.0f");
    versus("private memory once shown, later client, median (KiB)", t.warm.oursPrivateKb,
           t.warm.floorPrivateKb, "%.0f");
}

int main(int argc, char** argv) {
    // Each table goes out whole as soon as it is measured: a run that fails later, on a desktop
    // that does not start, keeps what it had measured (an abort flushes no buffered output).
    setvbuf(stdout, nullptr, _IOLBF, 0);
    // "pacing [CLIENT...]": the tables of changes shown alone.
    if (argc > 1 && std::string(argv[1]) == "pacing") {
        printShownAtRates(std::vector<std::string>(argv + 2, argv + argc));
        return 0;
    }
    // "moves [CLIENT...]": the X server's CPU per move by region and distance, for each client
    // (the test client unless given), side by side.
    if (argc > 1 && std::string(argv[1]) == "moves") {
        std::vector<std::string> clients(argv + 2, argv + argc);
        if (clients.empty())
            clients.push_back(OVERLAY_CLIENT_BINARY);
        printRowCosts(clients);
        return 0;
    }
    // "wayland [PROGRAM]": the sway tables alone, of another build's program if given (one the
    // session's user can reach, with its library beside it).
    if (argc > 1 && std::string(argv[1]) == "wayland") {
        std::vector<std::string> program = ourCommand;
        if (argc > 2)
            program[0] = argv[2];
        waylandTable(program);
        return 0;
    }
    // "against BINARY": the start-up rows, with another build of the program in the floor's place.
    if (argc > 2 && std::string(argv[1]) == "against") {
        Desktop shared;
        printStartUps(startUpTable(shared, {argv[2], "-p", "100x50", "-s", "200x100"}), argv[2]);
        return 0;
    }
    Desktop shared;
    const StartUpTable startUpRows = startUpTable(shared, floorCommand);

    Process idle(ourCommand, desktopEnvironment(shared));
    shows(shared, 100, 100, red);
    std::this_thread::sleep_for(500ms);
    const auto idleBefore = idle.cpuTime();
    const long wakeUpsBefore = idle.wakeUps();
    std::this_thread::sleep_for(10s);
    const double idleCpu = milliseconds(idle.cpuTime() - idleBefore);
    // About one a second is main's quit wait; anything more is a thread that stirs for nothing.
    const long idleWakeUps = idle.wakeUps() - wakeUpsBefore;
    const auto [burstBefore, burstAfter] = burstMemory();

    printStartUps(startUpRows, "floor");
    printf("| CPU time over 10 idle seconds (ms) | %.2f | | |\n", idleCpu);
    printf("| wake-ups over 10 idle seconds | %ld | | |\n", idleWakeUps);
    printf(
        "| resident memory before and after 10^7 setRect from 8 threads (KiB) | %ld, %ld | | |\n",
        burstBefore, burstAfter);

    const MoveCosts shaped1080 = moveCosts(OVERLAY_CLIENT_BINARY, fullHd);
    const MoveCosts shaped2160 = moveCosts(OVERLAY_CLIENT_BINARY, ultraHd);
    const MoveCosts unshaped1080 = moveCosts(UNSHAPED_CLIENT_BINARY, fullHd);
    const MoveCosts unshaped2160 = moveCosts(UNSHAPED_CLIENT_BINARY, ultraHd);
    auto table = [](const char* heading, std::vector<const MoveCosts*> columns) {
        printf("\n%s\n", heading);
        for (size_t i = 0; i < columns.size(); ++i)
            printf("|---");
        printf("|---|\n");
        auto row = [&](const char* what, auto field) {
            printf("| %s |", what);
            for (const MoveCosts* c : columns)
                printf(" %s |", field(*c).c_str());
            printf("\n");
        };
        auto fixed = [](double value, int digits) {
            char text[32];
            snprintf(text, sizeof text, "%.*f", digits, value);
            return std::string(text);
        };
        row("program CPU (ms)", [&](const MoveCosts& c) { return fixed(c.client, 2); });
        row("X server CPU (ms)", [&](const MoveCosts& c) { return fixed(c.server, 2); });
        row("compositor CPU (ms)", [&](const MoveCosts& c) { return fixed(c.compositor, 2); });
        row("setRect to new outline on screen, median (ms)",
            [&](const MoveCosts& c) { return fixed(c.latency, 1); });
        row("changes of place on the screen a second, setRect at 120 a second",
            [&](const MoveCosts& c) { return fixed(c.shownRate, 0); });
    };
    table("| per move, picom xrender | shaped, 1920x1080 | shaped, 3840x2160 | unshaped, 1920x1080 "
          "| unshaped, 3840x2160 |",
          {&shaped1080, &shaped2160, &unshaped1080, &unshaped2160});
    const MoveCosts glxShaped = moveCosts(OVERLAY_CLIENT_BINARY, ultraHd, picomGlxAlone);
    const MoveCosts glxUnshaped = moveCosts(UNSHAPED_CLIENT_BINARY, ultraHd, picomGlxAlone);
    const MoveCosts xcompmgrShaped = moveCosts(OVERLAY_CLIENT_BINARY, ultraHd, xcompmgrAlone);
    const MoveCosts xcompmgrUnshaped = moveCosts(UNSHAPED_CLIENT_BINARY, ultraHd, xcompmgrAlone);
    table("| per move, 3840x2160 | picom glx, shaped | picom glx, unshaped | xcompmgr -c, shaped | "
          "xcompmgr -c, unshaped |",
          {&glxShaped, &glxUnshaped, &xcompmgrShaped, &xcompmgrUnshaped});
    printf("\nX server CPU per move at 3840x2160, unshaped / shaped: picom xrender %.1f, picom glx "
           "%.1f, xcompmgr %.1f; shaped latency at 3840x2160 / 1920x1080, picom xrender: %.2f\n",
           unshaped2160.server / shaped2160.server, glxUnshaped.server / glxShaped.server,
           xcompmgrUnshaped.server / xcompmgrShaped.server,
           shaped2160.latency / shaped1080.latency);
    printRowCosts({OVERLAY_CLIENT_BINARY});
    printShownAtRates({});
    waylandTable(ourCommand);
    printf("\n| desktop | window mapped over it, outline on top again, median of %d (ms) | "
           "restart, outline back (ms) | CPU of each of two overlays, 100 windows (ms) |\n"
           "|---|---|---|---|\n",
           runs);
    for (const Session& session : sessions) {
        const OnDesktop d = onDesktop(session);
        printf("| %s | %.1f | %.0f | %.1f |\n", session.name, d.onTopAgain, d.restart, d.stormCpu);
    }
    const BurstCover burst = burstCover();
    printf("\n| windows mapped over the outline every 10 ms, picom | first second | after it |\n"
           "|---|---|---|\n| longest time one hid the outline (ms) | %.0f | %.0f |\n",
           burst.first, burst.later);
    return 0;
}
