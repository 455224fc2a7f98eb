// A program that embeds the overlay and drives it from other threads, one command a line:
//   set L T W H        setRect from a new thread
//   reset              resetRect from a new thread
//   storm N C          N threads each call setRect C times
//   pending N C        the same, then destroy the overlay at once, with requests still queued
//   sweep R N [P]      one thread calls setRect N times at R calls a second, going round P
//                      places (3 unless given) 500 pixels apart from 100,50 (200x100)
//   anew               destroy the overlay and make another of the same region
//   env NAME           print NAME=value, or NAME unset, as the environment has it now
//   display NAME       set DISPLAY to NAME, for the overlays made after it
//   destroy            destroy the overlay
// It answers "ok" after each command and "destroyed" once the overlay is gone, then ends. It says
// "lost" when the overlay reports the loss of its display, and goes on taking commands.
#include <rect-overlay/rect_overlay.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// One line of output. The loss is told from the overlay's own thread, so a line must never be
// split by another.
void say(const std::string& line) {
    static std::mutex outputMutex;
    std::lock_guard<std::mutex> lock(outputMutex);
    std::cout << line << std::endl;
}

void storm(RectOverlay& overlay, int threads, int calls) {
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&overlay, t, calls] {
            for (int i = 0; i < calls; ++i)
                overlay.setRect(Rect{200 + (i * 37 + t * 101) % 1200, 150 + t * 60, 150, 40});
        });
    for (auto& w : workers)
        w.join();
}

void sweep(RectOverlay& overlay, int rate, int calls, int places) {
    std::thread([&] {
        const auto period = std::chrono::nanoseconds(1000000000 / rate);
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < calls; ++i) {
            std::this_thread::sleep_until(start + i * period);
            const int left = 100 + i % places * 500;
            overlay.setRect(Rect{left, 50, 200, 100});
        }
    }).join();
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 5)
        return 2;
    const Rect region{std::atoi(argv[1]), std::atoi(argv[2]), uint32_t(std::atoi(argv[3])),
                      uint32_t(std::atoi(argv[4]))};
    auto makeOverlay = [&region] {
        return std::make_unique<RectOverlay>(region, Color{0.8, 0.0, 0.0, 1.0}, 3.0,
                                             [] { say("lost"); });
    };
    auto overlay = makeOverlay();
    say("ready");
    for (std::string line; std::getline(std::cin, line);) {
        std::istringstream words(line);
        std::string command;
        words >> command;
        if (command == "set") {
            Rect r;
            words >> r.left >> r.top >> r.width >> r.height;
            std::thread([&] { overlay->setRect(r); }).join();
        } else if (command == "reset") {
            std::thread([&] { overlay->resetRect(); }).join();
        } else if (command == "storm" || command == "pending") {
            int threads = 0, calls = 0;
            words >> threads >> calls;
            storm(*overlay, threads, calls);
            if (command == "pending")
                break;
        } else if (command == "sweep") {
            int rate = 1, calls = 0, places = 3;
            words >> rate >> calls >> places;
            sweep(*overlay, rate, calls, places);
        } else if (command == "env") {
            std::string name;
            words >> name;
            const char* value = getenv(name.c_str());
            say(name + (value ? "=" + std::string(value) : " unset"));
        } else if (command == "display") {
            std::string name;
            words >> name;
            setenv("DISPLAY", name.c_str(), 1);
        } else if (command == "anew") {
            overlay.reset();
            overlay = makeOverlay();
        } else if (command == "destroy") {
            break;
        } else {
            return 2;
        }
        say("ok");
    }
    overlay.reset();
    say("destroyed");
    return 0;
}
