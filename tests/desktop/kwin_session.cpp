// KWin on its X11 windowed backend: its one output is a window of a headless Xorg, sized to the
// output's device pixels, and the screen is read from that window, as its user sees it.
#include "wayland_session.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

void WaylandSession::startKwin(const std::vector<OutputLayout>& outputs) {
    // Every output of the windowed backend has the first one's size and scale; KWin lays them
    // out in a row, and their windows lie side by side here too.
    const OutputLayout& output = outputs.at(0);
    const int count = int(outputs.size());
    kwinHost = std::make_unique<Desktop>(
        bareServer, std::vector<MonitorLayout>{{0, 0, output.width * count, output.height}});
    // The installed kwin_wayland carries a file capability (to raise its resource limits), which
    // exec refuses in an unprivileged container; a copy has none.
    fs::copy_file("/usr/bin/kwin_wayland", path("kwin_wayland"));
    std::ostringstream scaleText;
    scaleText << output.scale;
    waylandDisplay = "wayland-kwin";
    // QPainter: KWin's OpenGL scene needs pixmaps bound to EGL images, which Mesa's software GL
    // on the dummy driver does not give.
    compositor = std::make_unique<Process>(
        command({path("kwin_wayland"), "--x11-display", kwinHost->display(), "--socket",
                 waylandDisplay, "--width", std::to_string(int(output.width / output.scale)),
                 "--height", std::to_string(int(output.height / output.scale)), "--scale",
                 scaleText.str(), "--output-count", std::to_string(count), "--no-lockscreen",
                 "--no-global-shortcuts", "--no-kactivities"},
                {"KWIN_COMPOSE=Q"}),
        std::vector<std::string>{});
    // One window an output, all at the server's top-left corner, made in the outputs' order.
    if (count > 1) {
        Display* x11 = kwinHost->x();
        std::vector<Window> windows;
        const bool made = waitFor(
            [&] {
                Window root = 0, parent = 0, *children = nullptr;
                unsigned n = 0;
                windows.clear();
                if (XQueryTree(x11, DefaultRootWindow(x11), &root, &parent, &children, &n))
                    windows.assign(children, children + n);
                XFree(children);
                return int(windows.size()) == count;
            },
            compositorPatience);
        if (!made)
            throw std::runtime_error("KWin did not open a window for each output: " +
                                     compositor->err());
        std::sort(windows.begin(), windows.end());
        for (int i = 1; i < count; ++i)
            XMoveWindow(x11, windows[size_t(i)], i * output.width, 0);
        XSync(x11, False);
    }
    // KWin paints its output black where no surface lies, over the root's backdrop.
    const int cy = output.height / 2;
    if (!waitFor(
            [&] {
                if (!fs::exists(path("run/" + waylandDisplay)))
                    return false;
                for (int i = 0; i < count; ++i) {
                    const int cx = i * output.width + output.width / 2;
                    if (grab(cx, cy, 1, 1).pixel(cx, cy) != 0x000000)
                        return false;
                }
                return true;
            },
            compositorPatience))
        throw std::runtime_error("KWin did not start: " + compositor->err());
}

Screenshot WaylandSession::grabKwinWindow(int x, int y, int width, int height) const {
    Display* x11 = kwinHost->x();
    XImage* image = XGetImage(x11, DefaultRootWindow(x11), x, y, unsigned(width), unsigned(height),
                              AllPlanes, ZPixmap);
    if (!image)
        return {};
    Screenshot shot(x, y, width, height);
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column)
            shot.pixels[size_t(row) * size_t(width) + size_t(column)] =
                uint32_t(XGetPixel(image, column, row) & 0xffffff);
    XDestroyImage(image);
    return shot;
}

bool WaylandSession::setKwinScale(const std::string& output, double scale) const {
    std::ostringstream setting;
    setting << "output." << output << ".scale." << scale;
    // kscreen-doctor is a Qt program: on Wayland, the session's.
    Process doctor(command({"/usr/bin/kscreen-doctor", setting.str()}, {"QT_QPA_PLATFORM=wayland"}),
                   {});
    return doctor.wait(compositorPatience) == 0;
}
