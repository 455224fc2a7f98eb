// Displays that misbehave as a hung or dying server would, for the cases about them.
#pragma once

#include "process.h"

#include <string>
#include <thread>
#include <vector>

class Desktop;

// A display of the tests' own that misbehaves as a hung or dying server would: an X display
// number or a Wayland socket of its own, which no real server can take while it exists.
class FakeDisplay {
  public:
    enum Kind {
        silentX11,                // takes every connection and never answers
        silentWayland,            // the same for a Wayland client
        waylandNonsense,          // sends each Wayland client an event its display does not have
        x11StalledAfterOneAnswer, // answers the first connection with a byte, then falls silent
        x11LostAfterSetUp, // answers each connection's set-up as the model's server did, then
                           // closes it, as a server that dies right after a client has connected
    };
    explicit FakeDisplay(Kind kind, const Desktop* model = nullptr);
    ~FakeDisplay();
    FakeDisplay(const FakeDisplay&) = delete;
    FakeDisplay& operator=(const FakeDisplay&) = delete;

    // The environment entries that point a process at this display.
    std::vector<std::string> environment() const;

  private:
    void answer();

    ScratchDirectory directory; // private, as XDG_RUNTIME_DIR must be
    Kind kind;
    int listener = -1;
    std::string name;
    std::string setUpReply;
    int stop[2] = {-1, -1}; // written to end the thread that answers
    std::thread answerer;
};
