// The commands the bench sends its reference programs, as the test client takes them: "set L T W H"
// and "sweep R N [P]" (N moves at R a second, going round P places, 3 unless given, 500 pixels
// apart from 100,50, 200x100), each answered with "ok". Returns at the end of the input or at a
// command it does not know.
#pragma once

#include <chrono>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

template <typename Set> void takeCommands(Set set) {
    for (std::string line; std::getline(std::cin, line);) {
        std::istringstream words(line);
        std::string command;
        words >> command;
        if (command == "set") {
            int left = 0, top = 0, width = 0, height = 0;
            words >> left >> top >> width >> height;
            set(left, top, width, height);
        } else if (command == "sweep") {
            int rate = 1, calls = 0, places = 3;
            words >> rate >> calls >> places;
            const auto period = std::chrono::nanoseconds(1000000000 / rate);
            const auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < calls; ++i) {
                std::this_thread::sleep_until(start + i * period);
                set(100 + i % places * 500, 50, 200, 100);
            }
        } else {
            return;
        }
        std::cout << "ok" << std::endl;
    }
}
