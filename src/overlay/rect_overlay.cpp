// The overlay's life: the display thread, GDK start-up, the choice of monitor, the window and the
// events that reach it.
#include "rect_overlay.h"

#include "geometry.h"
#include "layer_shell.h"
#include "stacking.h"
#include "standard_streams.h"
#include "x_probe.h"

#include <gdk/gdkwayland.h>
#include <gdk/gdkx.h>

#include <X11/Xutil.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

const char* programName = program_invocation_short_name;

namespace {

// Compositor rules (shadow, fade, blur) match on the class, so it must not follow the invocation
// name of whatever program embeds the overlay.
char windowInstance[] = "rect-overlay";
char windowClass[] = "Rect-overlay";

// Sets the variable unless the environment has it; true when it was set here.
bool setUnlessSet(const char* name, const char* value) {
    return !getenv(name) && setenv(name, value, 0) == 0;
}

} // namespace

RectOverlay::RectOverlay(const Rect& rect, const Color& color, double width,
                         std::function<void()> displayLost)
    : rect(rect), color(color), lineWidth(lineWidthFor(width)),
      displayLost(std::move(displayLost)) {
    // Written here, on the caller's thread, while no thread of the overlay runs or while the
    // display thread waits for it: glibc's setenv may move the environment under a getenv on
    // another thread. Each is read once, while the display thread starts GDK and GTK, and taken
    // back once that is done, so that programs the host starts later do not inherit it. An
    // explicit setting wins.
    // GDK's GL set-up, which this window never uses, loads the whole GL driver when it is the
    // first GDK client of a server.
    const bool glSet = setUnlessSet("GDK_GL", "disable");
    // The outline has nothing for assistive technologies to read, and GTK's bridge to them would
    // hold up the start for a D-Bus round trip, or start a bus and its daemons where none runs.
    const bool bridgeSet = setUnlessSet("NO_AT_BRIDGE", "1");
    auto up = shown.get_future();
    displayThread = std::thread([this] { run(); });
    up.wait();
    if (glSet)
        unsetenv("GDK_GL");
    if (bridgeSet)
        unsetenv("NO_AT_BRIDGE");
    environmentRestored.set_value();
}

RectOverlay::~RectOverlay() {
    g_idle_add(onQuitIdle, this);
    if (stranded)
        displayThread.detach();
    else
        displayThread.join();
    // Redraw requests that the loop did not reach before it quit still point at this object.
    while (g_source_remove_by_user_data(this)) {
    }
}

void RectOverlay::run() {
    auto restored = environmentRestored.get_future();
    initDisplay();
    loop = g_main_loop_new(nullptr, TRUE);
    shown.set_value();
    restored.wait();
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
    const bool layerShell = allowBackends();
    const bool initialised = initGdk();
    if (!initialised) {
        fprintf(stderr, "%s: failed gdk_init_check\n", programName);
        return;
    }
    GdkDisplay* display = gdk_display_get_default();
    const bool x11 = GDK_IS_X11_DISPLAY(display);
    if (!x11 && !(layerShell && GDK_IS_WAYLAND_DISPLAY(display) && layerShellReady())) {
        fprintf(stderr, "%s: display backend cannot place windows on the screen\n", programName);
        return;
    }
    if (x11 && !watchDisplay())
        return;
    const int chosen = chooseMonitor();
    if (chosen < 0)
        return;
    if (x11)
        createWindow();
    else
        createLayerSurface(chosen);
}

bool RectOverlay::allowBackends() {
    // A Wayland surface can be placed on an output only through a layer shell; without one,
    // XWayland places the X11 window. The "*" keeps any backend that GDK_BACKEND names.
    const LayerShell wayland = probeLayerShell();
    const bool layerShell = wayland == LayerShell::offered && loadGtk();
    // Asked only when GDK is to try X11 first: under a layer shell the question alone would
    // start a lazily started XWayland.
    const char* requested = getenv("GDK_BACKEND");
    const bool x11First =
        requested ? strstr(requested, "x11") || strstr(requested, "*") : !layerShell;
    const bool xSilent = x11First && probeXServer() == XServer::silent;
    // GDK's own first round trip with a server that never answers would never end, so neither
    // the list nor GDK_BACKEND may lead it there: such a server counts as none.
    std::string allowed = layerShell ? "wayland," : "";
    if (!xSilent)
        allowed += "x11,";
    if (!xSilent && wayland != LayerShell::silent)
        allowed += "*";
    else if (!layerShell && wayland != LayerShell::silent)
        allowed += "wayland";
    gdk_set_allowed_backends(allowed.c_str());
    return layerShell;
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
    destroyLayerSurface();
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
