// Shows what rect-overlay does on a machine without a desktop: starts a private headless one
// (two monitors, a compositor, a few mock windows), outlines a region of the second monitor,
// saves a screenshot, and takes everything down again.
//   rect-overlay-demo [PNG path] [rect-overlay options]
#include "desktop.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <cairo-xlib.h>
#include <cairo.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Something for the outline to stand out against: a gradient and a few windows.
void paintScene(Display* x, int width, int height) {
    const Window root = DefaultRootWindow(x);
    // The pixmap spans the whole root window, so everything below is placed in root coordinates
    // across both monitors.
    const Pixmap scene =
        XCreatePixmap(x, root, unsigned(width), unsigned(height), unsigned(DefaultDepth(x, 0)));
    cairo_surface_t* surface =
        cairo_xlib_surface_create(x, scene, DefaultVisual(x, 0), width, height);
    cairo_t* cr = cairo_create(surface);
    cairo_pattern_t* sky = cairo_pattern_create_linear(0, 0, width, height);
    cairo_pattern_add_color_stop_rgb(sky, 0, 0.13, 0.30, 0.42);
    cairo_pattern_add_color_stop_rgb(sky, 1, 0.28, 0.18, 0.40);
    cairo_set_source(cr, sky);
    cairo_paint(cr);
    cairo_pattern_destroy(sky);
    // Root coordinates again: the second monitor begins at x = 1920, so the first two windows lie
    // on the first monitor and the last two on the second.
    const struct {
        double x, y, w, h;
    } windows[] = {
        {120, 90, 900, 620}, {700, 420, 800, 560}, {2000, 120, 1100, 700}, {2600, 560, 900, 440}};
    for (const auto& w : windows) {
        cairo_set_source_rgb(cr, 0.94, 0.94, 0.92);
        cairo_rectangle(cr, w.x, w.y, w.w, w.h);
        cairo_fill(cr);
        cairo_set_source_rgb(cr, 0.25, 0.27, 0.30);
        cairo_rectangle(cr, w.x, w.y, w.w, 34);
        cairo_fill(cr);
        cairo_set_source_rgb(cr, 0.70, 0.72, 0.75);
        // Mock lines of text, 32 pixels apart. The remainder of the line's y by 3 picks a width of
        // 50, 75 or 100 percent of the window less its margins: in the first window y = 160 gives
        // 630 pixels, 192 gives 420 and 224 gives 840.
        for (double line = w.y + 70; line < w.y + w.h - 30; line += 32)
            cairo_rectangle(cr, w.x + 30, line, (w.w - 60) * (0.5 + 0.5 * (int(line) % 3) / 2.0),
                            12);
        cairo_fill(cr);
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    // The pixmap is not freed here, since both properties go on naming it for whoever draws the
    // root background. Format 32 makes Xlib read an array of long, which is the size of a Pixmap.
    for (const char* property : {"_XROOTPMAP_ID", "_XSETROOT_ID"})
        XChangeProperty(x, root, XInternAtom(x, property, False), XA_PIXMAP, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&scene), 1);
    // A new background shows only once the window is cleared; XSync then waits until the server
    // has handled it all.
    XSetWindowBackgroundPixmap(x, root, scene);
    XClearWindow(x, root);
    XSync(x, False);
}

// Copies the root window into an image without alpha and writes that as a PNG; false means the
// file could not be written.
bool screenshot(Display* x, int width, int height, const std::string& path) {
    cairo_surface_t* screen =
        cairo_xlib_surface_create(x, DefaultRootWindow(x), DefaultVisual(x, 0), width, height);
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t* cr = cairo_create(image);
    cairo_set_source_surface(cr, screen, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    const bool written = cairo_surface_write_to_png(image, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(image);
    cairo_surface_destroy(screen);
    return written;
}

} // namespace

int main(int argc, char** argv) {
    const std::string png = argc > 1 ? argv[1] : "rect-overlay-demo.png";
    // The minimum keeps the range valid and empty when no PNG path is given. Options can only
    // follow a path.
    std::vector<std::string> options(argv + std::min(argc, 2), argv + argc);
    // The default region starts 400 pixels into the second monitor (2320 - 1920) and fits inside
    // it.
    if (options.empty())
        options = {"-p", "2320x300", "-s", "900x500"};

    Desktop desktop;
    paintScene(desktop.x(), 3840, 1080);
    std::this_thread::sleep_for(300ms); // picom picks up the new root pixmap
    // Declared after the desktop, so on every return it is destroyed before the display it runs
    // on.
    Process program(overlayCommand(options), desktopEnvironment(desktop));
    const bool shown = waitFor([&] { return desktop.overlays().size() == 1; }, 5s);
    // A window that exists may not be painted and composited yet, so the screenshot waits a little
    // longer.
    std::this_thread::sleep_for(500ms);
    if (!shown) {
        fprintf(stderr, "the overlay did not show: %s", program.err().c_str());
        return 1;
    }
    if (!screenshot(desktop.x(), 3840, 1080, png)) {
        fprintf(stderr, "could not write %s\n", png.c_str());
        return 1;
    }
    printf("desktop: two monitors of 1920x1080 side by side, composited by picom\n");
    printf("outlined:");
    for (const auto& o : options)
        printf(" %s", o.c_str());
    printf("\nscreenshot: %s\n", png.c_str());
    // The program takes SIGQUIT as a request to end in order and returns 0, or 1 if it lost the
    // display, so the demo also checks the shutdown.
    program.signal(SIGQUIT);
    const int status = program.wait();
    printf("rect-overlay ended on SIGQUIT with status %d\n", status);
    return status == 0 ? 0 : 1;
}
