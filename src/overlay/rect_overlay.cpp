// The overlay's life: the display thread, GDK start-up, the choice of monitor, the window and the
// events that reach it.
#include "rect_overlay.h"

#include "geometry.h"
#include "layer_outline.h"
#include "stacking.h"
#include "standard_streams.h"

#include <gdk/gdkx.h>

#include <X11/Xutil.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

const char* programName = program_invocation_short_name;

namespace {

// Compositor rules (shadow, fade, blur) match on the class, so it must not follow the invocation
// name of whatever program embeds the overlay.
char windowInstance[] = "rect-overlay";
char windowClass[] = "Rect-overlay";

// What GDK_BACKEND asks for: GDK's own choice (unset), Wayland among others, or Wayland alone.
struct BackendChoice {
    bool wayland = true; // Wayland may be tried
    bool only = false;   // nothing but Wayland may be tried
};

BackendChoice backendChoice() {
    const char* named = getenv("GDK_BACKEND");
    if (!named || !*named)
        return {};
    const bool any = strstr(named, "*") != nullptr;
    const bool wayland = any || strstr(named, "wayland") != nullptr;
    return {wayland, wayland && !any && strstr(named, "x11") == nullptr};
}

} // namespace

RectOverlay::RectOverlay(const Rect& rect, const Color& color, double width,
                         std::function<void()> displayLost)
    : rect(rect), color(color), lineWidth(lineWidthFor(width)),
      displayLost(std::move(displayLost)) {
    auto up = shown.get_future();
    displayThread = std::thread([this] { run(); });
    up.wait();
}

RectOverlay::~RectOverlay() {
    g_idle_add(onQuitIdle, this);
    displayThread.join();
    // Redraw requests that the loop did not reach before it quit still point at this object.
    while (g_source_remove_by_user_data(this)) {
    }
}

void RectOverlay::run() {
    initDisplay();
    loop = g_main_loop_new(nullptr, TRUE);
    shown.set_value();
    if (!lost)
        g_main_loop_run(loop);
    // The loop ends on the destructor's request, or at once when the display is lost.
    if (lost)
        reportLoss();
    else
        unwatchDisplay();
    destroyWindow();
    g_main_loop_unref(loop);
    loop = nullptr;
}

void RectOverlay::initDisplay() {
    // A diagnostic must never go into the X connection, as it would if that took descriptor 2.
    openStandardStreams(2);
    // A Wayland surface can be placed on an output only through a layer shell; without one,
    // XWayland places the X11 window. An explicit GDK_BACKEND still wins.
    const BackendChoice choice = backendChoice();
    if (choice.wayland && startLayerOutline())
        return;
    if (choice.only)
        return;
    gdk_set_allowed_backends("x11,*");
    // GDK's GL set-up, which this window never uses, loads the whole GL driver when it is the
    // first GDK client of a server. GDK reads the variable once, inside gdk_init_check, and the
    // host's own setting wins; one set here is taken back at once, so that programs the host
    // starts later do not inherit it.
    const bool glChosen = getenv("GDK_GL") != nullptr;
    if (!glChosen)
        setenv("GDK_GL", "disable", 0);
    const bool initialised = gdk_init_check(nullptr, nullptr);
    if (!glChosen)
        unsetenv("GDK_GL");
    if (!initialised) {
        fprintf(stderr, "%s: failed gdk_init_check\n", programName);
        return;
    }
    if (!GDK_IS_X11_DISPLAY(gdk_display_get_default())) {
        fprintf(stderr, "%s: display backend cannot place windows on the screen\n", programName);
        return;
    }
    if (!watchDisplay())
        return;
    if (chooseMonitor() < 0)
        return;
    createWindow();
}

bool RectOverlay::startLayerOutline() {
    LayerOutline::Reach reach;
    layerOutline = LayerOutline::connect(reach);
    if (!layerOutline) {
        // Asked for Wayland alone, the overlay has nothing else to try.
        if (backendChoice().only)
            fprintf(stderr, "%s: %s\n", programName,
                    reach == LayerOutline::Reach::none
                        ? "failed gdk_init_check"
                        : "display backend cannot place windows on the screen");
        return false;
    }
    // The compositor's going ends the loop, as the loss of an X server does.
    Rect current;
    {
        std::lock_guard<std::mutex> lock(rectMutex);
        current = rect;
    }
    layerOutline->start(current, color, lineWidth, nullptr, [this] {
        lost = true;
        quit();
    });
    return true;
}

int RectOverlay::chooseMonitor() {
    GdkScreen* screen = gdk_screen_get_default();
    const int chosen = findMonitor();
    if (chosen < 0) {
        fprintf(stderr, "%s: could not identify monitor\n", programName);
        return -1;
    }
    if (!gdk_screen_get_rgba_visual(screen)) {
        fprintf(stderr, "%s: alpha not supported\n", programName);
        return -1;
    }
    if (!gdk_screen_is_composited(screen)) {
        fprintf(stderr, "%s: screen is not composited\n", programName);
        return -1;
    }
    return chosen;
}

void RectOverlay::createWindow() {
    GdkScreen* screen = gdk_screen_get_default();
    openWindow();
    // The window goes from blended to drawn straight onto the screen and back.
    g_signal_connect(screen, "composited-changed", G_CALLBACK(onCompositedChanged), this);
    g_signal_connect(screen, "monitors-changed", G_CALLBACK(onMonitorsChanged), this);
    watchStacking();
    gdk_notify_startup_complete();
}

void RectOverlay::openWindow() {
    GdkWindowAttr attributes{};
    attributes.event_mask = GDK_EXPOSURE_MASK;
    attributes.x = monitor.x;
    attributes.y = monitor.y;
    attributes.width = monitor.width;
    attributes.height = monitor.height;
    attributes.wclass = GDK_INPUT_OUTPUT;
    attributes.visual = gdk_screen_get_rgba_visual(gdk_screen_get_default());
    attributes.window_type = GDK_WINDOW_TEMP;
    window = gdk_window_new(gdk_get_default_root_window(), &attributes,
                            GDK_WA_X | GDK_WA_Y | GDK_WA_VISUAL);

    gdk_window_set_opaque_region(window, nullptr);
    gdk_window_set_keep_above(window, TRUE);
    gdk_event_handler_set(onDisplayEvent, this, nullptr);
    gdk_window_set_decorations(window, GdkWMDecoration(0));
    // With no children the union of their input shapes is empty: every click goes through.
    gdk_window_set_child_input_shapes(window);
    gdk_window_set_accept_focus(window, FALSE);

    XClassHint hint{windowInstance, windowClass};
    XSetClassHint(GDK_WINDOW_XDISPLAY(window), GDK_WINDOW_XID(window), &hint);
    shapeWindow();
}

MonitorArea RectOverlay::monitorArea() const {
    return {monitor.x, monitor.y, monitor.width, monitor.height};
}

GdkRectangle RectOverlay::wholeWindow() const {
    return {0, 0, monitor.width, monitor.height};
}

void RectOverlay::destroyWindow() {
    if (window) {
        g_signal_handlers_disconnect_by_data(gdk_screen_get_default(), this);
        stopWatchingStacking();
        // A lost server took the window with it, and its connection must not be used again.
        if (!lost) {
            gdk_window_destroy(window);
            // Nothing iterates the display any more, so send the destruction now.
            gdk_display_flush(gdk_display_get_default());
        }
        window = nullptr;
    }
    layerOutline.reset();
    // A later overlay in the same process must not receive events through this one.
    gdk_event_handler_set(nullptr, nullptr, nullptr);
}

void RectOverlay::quit() {
    if (loop)
        g_main_loop_quit(loop);
}

void RectOverlay::handleEvent(GdkEvent* event) {
    if (gdk_event_get_event_type(event) == GDK_EXPOSE)
        paint();
}

void RectOverlay::compositedChanged() {
    if (!window)
        return;
    // Without a compositor the window is drawn straight onto the screen: its shape keeps that to
    // the outline, which a repaint shows as it was.
    if (!gdk_screen_is_composited(gdk_screen_get_default())) {
        redraw();
        return;
    }
    // A compositor that starts while the window is mapped may never draw it: xfwm4 leaves out
    // the override-redirect windows it finds mapped when it starts.
    reopenWindow();
}

void RectOverlay::reopenWindow() {
    // A window created now, shaped before it maps, is announced to the compositor like any new
    // one, whatever the compositor made of the old one.
    gdk_window_destroy(window);
    openWindow();
    listStacking();
}

void RectOverlay::onDisplayEvent(GdkEvent* event, gpointer data) {
    static_cast<RectOverlay*>(data)->handleEvent(event);
}

gboolean RectOverlay::onQuitIdle(gpointer data) {
    static_cast<RectOverlay*>(data)->quit();
    return FALSE;
}

void RectOverlay::onCompositedChanged(GdkScreen*, gpointer data) {
    static_cast<RectOverlay*>(data)->compositedChanged();
}
