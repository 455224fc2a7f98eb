// Moves an outline across the top of the first monitor from a worker thread, then ends.
//   c++ move_outline.cpp $(pkg-config --cflags --libs rect-overlay) -o move_outline
#include <rect-overlay/rect_overlay.h>

#include <chrono>
#include <cstdlib>
#include <thread>

int main(int argc, char** argv) {
    const int steps = argc > 1 ? std::atoi(argv[1]) : 100;
    RectOverlay overlay(Rect{100, 100, 300, 200}, Color{0.1, 0.4, 0.9, 1.0}, 4.0);
    std::thread worker([&overlay, steps] {
        for (int i = 0; i < steps; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            overlay.setRect(Rect{100 + 12 * (i % 120), 100, 300, 200});
        }
    });
    worker.join();
    return 0; // the overlay's destructor takes the window down
}
