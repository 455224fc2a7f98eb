// A pointer for a wlroots compositor, through the virtual pointer protocol:
//   wayland_pointer LAYOUT_WIDTH LAYOUT_HEIGHT      (logical pixels)
// It says "ready" once the seat has the pointer, then reads one command a line:
//   click X Y      moves to the position, clicks button 1 and moves back to the bottom-right
//                  corner; answers "clicked" once the compositor has taken it all
// It is started before the clients that are clicked on: a client binds the seat's pointer only
// once the seat has one, and a click that comes before would not reach it.
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <linux/input-event-codes.h>
#include <memory>
#include <sstream>
#include <string>
#include <wayland-client.h>

namespace {

struct DisplayDeleter {
    void operator()(wl_display* display) const { wl_display_disconnect(display); }
};

struct Globals {
    zwlr_virtual_pointer_manager_v1* manager = nullptr;
    wl_seat* seat = nullptr;
};

void onGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
    auto* globals = static_cast<Globals*>(data);
    if (strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0)
        globals->manager = static_cast<zwlr_virtual_pointer_manager_v1*>(
            wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
    else if (strcmp(interface, wl_seat_interface.name) == 0 && !globals->seat)
        globals->seat =
            static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
}

void onGlobalRemove(void*, wl_registry*, uint32_t) {}

const wl_registry_listener registryListener{onGlobal, onGlobalRemove};

} // namespace

int main(int argc, char** argv) {
    if (argc != 3)
        return 2;
    const uint32_t width = uint32_t(atoi(argv[1])), height = uint32_t(atoi(argv[2]));
    std::unique_ptr<wl_display, DisplayDeleter> display{wl_display_connect(nullptr)};
    if (!display)
        return 1;
    Globals globals;
    wl_registry_add_listener(wl_display_get_registry(display.get()), &registryListener, &globals);
    wl_display_roundtrip(display.get());
    if (!globals.manager)
        return 1;
    zwlr_virtual_pointer_v1* pointer =
        zwlr_virtual_pointer_manager_v1_create_virtual_pointer(globals.manager, globals.seat);
    uint32_t time = 1;
    // Away from every place the tests look at: the compositor draws the cursor into the frames
    // that screenshots read.
    auto park = [&] {
        zwlr_virtual_pointer_v1_motion_absolute(pointer, time++, width - 1, height - 1, width,
                                                height);
        zwlr_virtual_pointer_v1_frame(pointer);
    };
    park();
    if (wl_display_roundtrip(display.get()) < 0)
        return 1;
    std::cout << "ready" << std::endl;
    for (std::string line; std::getline(std::cin, line);) {
        std::istringstream words(line);
        std::string command;
        uint32_t x = 0, y = 0;
        if (!(words >> command >> x >> y) || command != "click")
            return 2;
        zwlr_virtual_pointer_v1_motion_absolute(pointer, time++, x, y, width, height);
        zwlr_virtual_pointer_v1_frame(pointer);
        zwlr_virtual_pointer_v1_button(pointer, time++, BTN_LEFT, WL_POINTER_BUTTON_STATE_PRESSED);
        zwlr_virtual_pointer_v1_frame(pointer);
        zwlr_virtual_pointer_v1_button(pointer, time++, BTN_LEFT, WL_POINTER_BUTTON_STATE_RELEASED);
        zwlr_virtual_pointer_v1_frame(pointer);
        park();
        if (wl_display_roundtrip(display.get()) < 0)
            return 1;
        std::cout << "clicked" << std::endl;
    }
    zwlr_virtual_pointer_v1_destroy(pointer);
    wl_display_roundtrip(display.get());
    return 0;
}
