// A private KWin session for the tests: KWin's Wayland compositor on its X11 windowed backend,
// one output shown as a window of a headless Xorg, where the tests read what it shows.
#pragma once

#include "desktop.h"
#include "wayland_session.h"

#include <memory>
#include <string>
#include <vector>

class KwinSession {
  public:
    // One output of width x height logical pixels at the scale: (width × scale) x (height ×
    // scale) device pixels, the window's size.
    KwinSession(int width, int height, double scale);
    ~KwinSession();
    KwinSession(const KwinSession&) = delete;
    KwinSession& operator=(const KwinSession&) = delete;

    // The command line that runs argv in the session: its runtime directory and Wayland display,
    // and no X display, so that nothing can take the X11 path instead.
    std::vector<std::string> command(const std::vector<std::string>& argv) const;
    // The area at device pixels x, y of the output, as the window that shows it holds it.
    Screenshot grab(int x, int y, int width, int height) const;

  private:
    std::string path(const std::string& name) const { return directory.path() + "/" + name; }

    ScratchDirectory directory;
    Desktop host; // the X server whose window shows the output
    std::string busAddress;
    std::unique_ptr<Process> bus;
    std::unique_ptr<Process> compositor;
};
