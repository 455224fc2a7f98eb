// RectOverlay: a dark frame drawn on a transparent, click-through window that covers the monitor
// holding the centre of a region of the screen.
#pragma once

#include "rect.h"

#include <gdk/gdk.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

struct MonitorArea;      // the pure geometry's view of a monitor, private to the overlay
class StackingOrder;     // what lies above the window, private to the overlay
struct xcb_connection_t; // XCB's connection, on which the overlay follows the stacking
struct _XDisplay;        // Xlib's connection, whose loss the overlay survives
typedef struct _GtkWidget GtkWidget; // the layer surface's window under Wayland, from GTK
struct PixelBox; // the pure geometry's pixel rectangles, as the shape takes them

// The first word of every diagnostic the overlay prints. It starts as the process's own short
// name; a program may point it at a name of its own before it creates an overlay.
extern const char* programName;

// The overlay owns GDK and the default GLib main context of the process: it initialises GDK and
// runs the default main context on a display thread of its own, and every GDK call and callback
// happens there. Under a Wayland compositor with a layer shell it also loads and starts GTK there.
// A program that uses RectOverlay must not use GDK, GTK or the default main context itself, and
// shows one overlay at a time. It also takes over Xlib's process-wide I/O error handler, passing
// on to GDK's the errors of displays other than its own.
// Display-side failures (no display, no monitor under the region's centre, no alpha channel, no
// compositing manager, and the loss of the display later on) are reported on standard error and
// leave the overlay running with nothing on screen; the overlay never ends the process. (GDK may:
// when a Wayland compositor shuts down in order, GDK can meet the closed connection first.) A
// display that takes the connection and does not answer within a second counts as none: an X
// server is asked before GDK connects to it, a Wayland compositor before GDK is started.
class RectOverlay {
  public:
    // Starts the display thread and returns once the window is shown, or once a display-side
    // failure has been reported. rect is in device pixels of the whole screen; width is the line
    // width in pixels (its integer part, at least 1). If the connection to the display is lost,
    // the overlay reports it, makes no further calls on the display, and calls displayLost once,
    // on the display thread; displayLost must not destroy the overlay. From then on setRect,
    // resetRect and the destructor do nothing that waits for the display. An X server lost while
    // GDK is still opening it leaves the display thread inside GDK for good, asleep; the
    // destructor leaves it there.
    // The environment: before it starts the display thread, the constructor sets GDK_GL=disable
    // and NO_AT_BRIDGE=1, each unless it is set already, and before it returns it takes back
    // those it set; the display thread only reads the environment, and the overlay writes it at
    // no other time. The host's other threads must not read or write the environment while the
    // constructor runs: glibc's setenv may move it under a getenv on another thread.
    RectOverlay(const Rect& rect, const Color& color, double width,
                std::function<void()> displayLost = {});

    // Asks the display thread to quit and waits until it has: the window is gone and no request
    // posted by setRect or resetRect runs after this returns. Must not be called on the display
    // thread, nor while another thread is still calling setRect or resetRect.
    virtual ~RectOverlay();

    RectOverlay(const RectOverlay&) = delete;
    RectOverlay& operator=(const RectOverlay&) = delete;

    // Replaces the outlined region and asks for a repaint. Safe from any thread; the display
    // thread repaints soon after and never sees a half-written region. Calls that come faster
    // than the repaints share one, which draws the latest region. The monitor is not chosen
    // again: the region is drawn relative to the monitor chosen last, at construction or when
    // the monitors last changed.
    void setRect(const Rect& rect);

    // Sets the region to zero (a mark a few pixels across at the screen's origin) and asks for a
    // repaint, like setRect.
    void resetRect();

  private:
    void run();
    void initDisplay();
    // Tells GDK which backends to try, leaving out any whose server never answers; true when
    // the Wayland layer shell is among them.
    static bool allowBackends();
    int chooseMonitor();
    void createWindow();
    static bool layerShellReady();
    void createLayerSurface(int monitorNumber);
    void redrawLayerSurface();
    void destroyLayerSurface();
    void openWindow();
    // Replaces the window with a new one on the chosen monitor.
    void reopenWindow();
    void quit();
    void destroyWindow();
    void handleEvent(GdkEvent* event);
    void paint();
    // The layer surface's draw: clears, then strokes the current region.
    void drawOutline(cairo_t* cr);
    void strokeOutline(cairo_t* cr, const Rect& region) const;
    void redraw();
    void compositedChanged();
    // gdk_init_check, with the overlay's handler of a lost X connection in place from the start.
    bool initGdk();
    static void takeOverIOErrors();
    static int onIOError(_XDisplay* display);
    // What a loss while GDK opens the display leaves: the display thread kept there for good.
    [[noreturn]] void lostWhileStarting(_XDisplay* display);
    // Takes over Xlib's handling of a lost connection from GDK, which ends the process; false
    // when the display was lost before this overlay came.
    bool watchDisplay();
    void unwatchDisplay();
    void reportLoss();
    // Cuts the window down to the footprint of the current region on the chosen monitor, takes
    // that region as the one to paint, and maps the window, or unmaps it while the footprint is
    // empty or no monitor holds the centre. Every change of region or monitor goes through it.
    void shapeWindow();
    // The device pixels the stroke of shownRect touches, and the server's shape set to them.
    std::vector<PixelBox> footprint() const;
    void cutToFootprint();

    // Choosing the monitor, at start and whenever the monitors change (layout.cpp): the number
    // of the first monitor that holds the centre, whose area and scale are then kept, or -1.
    int findMonitor();
    void monitorsChanged();
    static void onMonitorsChanged(GdkScreen* screen, gpointer data);

    // Staying above managed windows (on_top.cpp).
    void watchStacking();
    void listStacking();
    void stopWatchingStacking();
    // Takes in the root's structure events that have come, then raises the window if a managed
    // one covers it; false when no event had come.
    bool readStacking();
    void followStacking(const void* event);
    void raiseIfCovered();
    static gboolean onStackingReadable(gint fd, GIOCondition condition, gpointer data);
    static gboolean onStackingPoll(gpointer data);
    struct XcbDisconnect {
        void operator()(xcb_connection_t* connection) const;
    };

    // The chosen monitor, and the whole window that covers it in window coordinates: the area
    // every paint fills and every redraw invalidates.
    MonitorArea monitorArea() const;
    GdkRectangle wholeWindow() const;

    static void onDisplayEvent(GdkEvent* event, gpointer data);
    static gboolean onQuitIdle(gpointer data);
    static gboolean onRedrawIdle(gpointer data);
    static void onCompositedChanged(GdkScreen* screen, gpointer data);
    static void onDisplayLost(_XDisplay* display, void* data);
    static gboolean onLayerDraw(GtkWidget* widget, cairo_t* cr, gpointer data);
    static gboolean onCompositorLost(gpointer data);

    Rect rect;
    Rect shownRect; // the region the shape was cut for, which paint draws; display thread only
    Color color;
    uint32_t lineWidth;
    GdkRectangle monitor{};
    int32_t scale = 1;
    GdkWindow* window = nullptr;      // the X11 window, or
    GtkWidget* layerWindow = nullptr; // the window of the Wayland layer surface
    GMainLoop* loop = nullptr;
    std::function<void()> displayLost;
    bool lost = false;     // the display connection is dead: no more calls on it
    bool onMonitor = true; // false while no monitor holds the centre
    std::unique_ptr<StackingOrder> stacking;
    std::unique_ptr<xcb_connection_t, XcbDisconnect> stackingConnection;
    guint stackingSource = 0; // the wait for the next event, or the poll while events come
    gint64 burstStart = 0;    // when the events that keep the poll going began

    std::mutex rectMutex;                   // guards rect and redrawPending between threads
    bool redrawPending = false;             // a redraw request is posted and has not yet run
    std::promise<void> shown;               // kept once the display side is up or has failed
    std::atomic<bool> stranded{false};      // the display thread stays where GDK lost the display
    std::promise<void> environmentRestored; // the constructor has taken back what it set
    std::thread displayThread;
};
