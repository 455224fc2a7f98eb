// Measures what users notice: how soon the outline shows, what it costs to keep it showing,
// and how fast it follows setRect. Prints a table; not part of the tests' pass or fail.
#include "desktop.h"
#include "wayland_session.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int runs = 7;
const uint32_t red = 0xcc0000;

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

double cpuMilliseconds(const Process& program) {
    return std::chrono::duration<double, std::milli>(program.cpuTime()).count();
}

struct StartUp {
    double milliseconds;
    long kilobytes;
};

StartUp startUp(const Desktop& desktop, const std::vector<std::string>& command) {
    const auto start = Clock::now();
    Process program(command, desktopEnvironment(desktop));
    if (!shows(desktop, 100, 100, red))
        return {-1, -1};
    const double ms = millisecondsSince(start);
    std::this_thread::sleep_for(300ms);
    const long kb = program.residentKilobytes();
    // Let the screen settle back to the bare desktop before the next run.
    program.signal(SIGKILL);
    program.wait();
    shows(desktop, 100, 100, backdrop);
    return {ms, kb};
}

size_t answers(const Process& client) {
    const std::string out = client.out();
    return size_t(std::count(out.begin(), out.end(), '\n'));
}

// CPU time of the client per move (the thread that calls setRect, the redraw request and the
// whole-window repaint it causes), and the time from setRect to the new outline on screen.
std::pair<double, double> updateCosts(const std::vector<MonitorSpec>& monitors) {
    Desktop desktop(monitors);
    Process client(clientCommand({"100", "50", "200", "100"}), desktopEnvironment(desktop));
    shows(desktop, 100, 100, red);
    std::vector<double> latencies;
    const int moves = 60;
    const double cpuBefore = cpuMilliseconds(client);
    for (int i = 0; i < moves; ++i) {
        const int left = i % 2 ? 100 : 600;
        const size_t before = answers(client);
        const auto start = Clock::now();
        client.send("set " + std::to_string(left) + " 50 200 100");
        if (shows(desktop, left, 100, red))
            latencies.push_back(millisecondsSince(start));
        waitFor([&] { return answers(client) != before; }, 5000ms, 1ms);
        std::this_thread::sleep_for(20ms);
    }
    const double cpu = (cpuMilliseconds(client) - cpuBefore) / moves;
    return {cpu, median(latencies)};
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
StartUp swayStartUp(const WaylandSession& session, const std::vector<std::string>& environment) {
    auto showsRed = [&] { return near(session.grab(100, 100, 1, 1).pixel(100, 100), red); };
    const auto start = Clock::now();
    Process program(session.command(overlayCommand({"-p", "100x50", "-s", "200x100"}), environment),
                    {});
    if (!waitFor(showsRed, 10000ms, 0us))
        return {-1, -1};
    const double ms = millisecondsSince(start);
    std::this_thread::sleep_for(300ms);
    const long kb = program.residentKilobytes();
    program.signal(SIGQUIT);
    program.wait();
    waitFor([&] { return !showsRed(); }, 5000ms, 0us);
    return {ms, kb};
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
    const double before = cpuMilliseconds(program), otherBefore = cpuMilliseconds(other);
    std::vector<Window> storm;
    for (int i = 0; i < 100; ++i) {
        storm.push_back(desktop.mapWindow(20 + i % 10, i % 7, 1300, 900, plain));
        XRaiseWindow(desktop.x(), storm.back());
    }
    XSync(desktop.x(), False);
    waitFor([&] { return desktop.viewable(storm); }, 30000ms);
    shows(desktop, 100, 100, onPlain, 20000ms);
    shows(desktop, 150, 130, onPlain, 20000ms);
    const double stormCpu =
        std::max(cpuMilliseconds(program) - before, cpuMilliseconds(other) - otherBefore);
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

} // namespace

int main() {
    Desktop desktop;
    std::vector<double> ours, floor;
    std::vector<double> oursKb, floorKb;
    for (int run = 0; run < runs; ++run) {
        // Alternate which goes first, so that neither profits from the other's warm caches.
        auto ourRun = [&] {
            return startUp(desktop, overlayCommand({"-p", "100x50", "-s", "200x100"}));
        };
        auto floorRun = [&] {
            return startUp(desktop, {RECT_OVERLAY_FLOOR, "100", "50", "200", "100"});
        };
        StartUp a, b;
        if (run % 2)
            a = ourRun(), b = floorRun();
        else
            b = floorRun(), a = ourRun();
        ours.push_back(a.milliseconds), oursKb.push_back(double(a.kilobytes));
        floor.push_back(b.milliseconds), floorKb.push_back(double(b.kilobytes));
    }

    Process idle(overlayCommand({"-p", "100x50", "-s", "200x100"}), desktopEnvironment(desktop));
    shows(desktop, 100, 100, red);
    std::this_thread::sleep_for(500ms);
    const double idleBefore = cpuMilliseconds(idle);
    std::this_thread::sleep_for(10s);
    const double idleCpu = cpuMilliseconds(idle) - idleBefore;

    std::vector<double> native, xwayland, nativeKb, xwaylandKb;
    {
        WaylandSession session(Compositor::sway);
        swayStartUp(session, {"GDK_BACKEND=x11"}); // XWayland starts with its first client
        for (int run = 0; run < runs; ++run) {
            const StartUp a = swayStartUp(session, {}),
                          b = swayStartUp(session, {"GDK_BACKEND=x11"});
            native.push_back(a.milliseconds), nativeKb.push_back(double(a.kilobytes));
            xwayland.push_back(b.milliseconds), xwaylandKb.push_back(double(b.kilobytes));
        }
    }

    const auto [expose1080, latency1080] = updateCosts({{0, 0, 1920, 1080}});
    const auto [expose2160, latency2160] = updateCosts({{0, 0, 3840, 2160}});
    const auto [burstBefore, burstAfter] = burstMemory();

    printf("| measure | rect-overlay | floor | ratio |\n|---|---|---|---|\n");
    printf("| start-up to visible outline, median of %d (ms) | %.1f | %.1f | %.2f |\n", runs,
           median(ours), median(floor), median(ours) / median(floor));
    printf("| resident memory once shown, median (KiB) | %.0f | %.0f | %.2f |\n", median(oursKb),
           median(floorKb), median(oursKb) / median(floorKb));
    printf("| CPU time over 10 idle seconds (ms) | %.2f | | |\n", idleCpu);
    printf("| CPU per move and whole-window repaint, 1920x1080 (ms) | %.2f | | |\n", expose1080);
    printf("| CPU per move and whole-window repaint, 3840x2160 (ms) | %.2f | | |\n", expose2160);
    printf("| setRect to new outline on screen, 1920x1080, median (ms) | %.1f | | |\n",
           latency1080);
    printf("| setRect to new outline on screen, 3840x2160, median (ms) | %.1f | | |\n",
           latency2160);
    printf(
        "| resident memory before and after 10^7 setRect from 8 threads (KiB) | %ld, %ld | | |\n",
        burstBefore, burstAfter);

    printf("\n| under sway | layer shell | XWayland | ratio |\n|---|---|---|---|\n");
    printf("| start-up to visible outline, median of %d (ms) | %.1f | %.1f | %.2f |\n", runs,
           median(native), median(xwayland), median(native) / median(xwayland));
    printf("| resident memory once shown, median (KiB) | %.0f | %.0f | %.2f |\n", median(nativeKb),
           median(xwaylandKb), median(nativeKb) / median(xwaylandKb));
    printf("\n| desktop | window mapped over it, outline on top again, median of %d (ms) | "
           "restart, outline back (ms) | CPU of each of two overlays, 100 windows (ms) |\n"
           "|---|---|---|---|\n",
           runs);
    for (const Session& session : sessions) {
        const OnDesktop d = onDesktop(session);
        printf("| %s | %.1f | %.0f | %.1f |\n", session.name, d.onTopAgain, d.restart, d.stormCpu);
    }
    return 0;
}
