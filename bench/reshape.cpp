// The bench's floor for a move of the shaped window: the overlay's kind of window (override-
// redirect, 32-bit, covering the monitor) on bare Xlib, whose every move cuts the shape to the new
// outline's pixels and fills them, nothing else. It takes the test client's arguments and the
// commands the bench sends it (set L T W H, sweep R N [P]), and answers "ok" to each; every call
// is sent at once, without waiting for the server.
//   rect-overlay-reshape LEFT TOP WIDTH HEIGHT
#include "client_commands.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>

#include <cstdlib>
#include <iostream>
#include <vector>

namespace {

Display* x;
Window window;
GC gc;

// The pixels a 3-pixel stroke along the inside of the region's border touches: from a pixel
// outside the border to three inside it.
std::vector<XRectangle> outline(int left, int top, int width, int height) {
    auto box = [](int bx, int by, int bw, int bh) {
        return XRectangle{short(bx), short(by), static_cast<unsigned short>(bw),
                          static_cast<unsigned short>(bh)};
    };
    const int l = left - 1, t = top - 1, w = width + 2, h = height + 2;
    return {box(l, t, w, 4), box(l, t + h - 4, w, 4), box(l, t + 4, 4, h - 8),
            box(l + w - 4, t + 4, 4, h - 8)};
}

void move(int left, int top, int width, int height) {
    std::vector<XRectangle> boxes = outline(left, top, width, height);
    XShapeCombineRectangles(x, window, ShapeBounding, 0, 0, boxes.data(), int(boxes.size()),
                            ShapeSet, Unsorted);
    XFillRectangles(x, window, gc, boxes.data(), int(boxes.size()));
    XFlush(x);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 5 || !XInitThreads() || !(x = XOpenDisplay(nullptr)))
        return 2;
    XVisualInfo visual;
    if (!XMatchVisualInfo(x, DefaultScreen(x), 32, TrueColor, &visual))
        return 2;
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.colormap = XCreateColormap(x, DefaultRootWindow(x), visual.visual, AllocNone);
    attributes.border_pixel = 0;
    window = XCreateWindow(x, DefaultRootWindow(x), 0, 0, unsigned(DisplayWidth(x, 0)),
                           unsigned(DisplayHeight(x, 0)), 0, 32, InputOutput, visual.visual,
                           CWOverrideRedirect | CWColormap | CWBorderPixel, &attributes);
    // Clicks go through: the input shape is empty.
    XShapeCombineRectangles(x, window, ShapeInput, 0, 0, nullptr, 0, ShapeSet, Unsorted);
    XGCValues values{};
    values.foreground = 0xffcc0000; // opaque 0.8 red, premultiplied
    gc = XCreateGC(x, window, GCForeground, &values);
    move(atoi(argv[1]), atoi(argv[2]), atoi(argv[3]), atoi(argv[4]));
    XMapRaised(x, window);
    move(atoi(argv[1]), atoi(argv[2]), atoi(argv[3]), atoi(argv[4]));
    std::cout << "ready" << std::endl;
    takeCommands(move);
    return 0;
}
