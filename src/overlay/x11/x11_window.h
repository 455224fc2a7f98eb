// The overlay under X11: an override-redirect window that covers the chosen monitor, cut down to
// the pixels of the outline, blended by the compositing manager, kept above managed windows, and
// made anew when the compositing manager or the monitors change. It survives the loss of the X
// server.
#pragma once

#include "../surface.h"
#include "stay_on_top.h"

#include <gdk/gdk.h>

#include <functional>
#include <memory>
#include <vector>

struct _XDisplay;

// gdk_init_check, with the overlay's handler of a lost X connection in place from the start rather
// than GDK's, which ends the process. Should the X server go while GDK is still opening it, lost
// is called there, on this thread, and must not return: returning into Xlib would end the process.
bool initGdkWatchingX11(const std::function<void()>& lost);

class X11Window final : public Surface {
  public:
    // Takes over the handling of a lost connection from GDK; tells the host at once when the
    // display was lost before this window came.
    X11Window(SurfaceHost& host, const Outline& outline);
    ~X11Window() override;

    void createWindow(const Monitor& monitor, const Rect& region) override;
    void redraw(const Rect& region) override;

  private:
    void openWindow();
    // Replaces the window with a new one on the monitor.
    void reopenWindow();
    // Cuts the window down to the footprint of rect on the monitor and maps it, or unmaps it
    // while the footprint is empty or no monitor holds the centre.
    void shapeWindow();
    // The device pixels the stroke of rect touches, and the server's shape set to them.
    std::vector<PixelBox> footprint() const;
    void cutToFootprint();
    void paint();
    // The whole window in its own coordinates: the area every paint fills and every redraw
    // invalidates.
    GdkRectangle wholeWindow() const;
    void handleEvent(GdkEvent* event);
    void compositedChanged();
    void monitorsChanged();
    // Replaces Xlib's handling of a lost connection, which GDK makes end the process, for
    // GDK's display; false when it was lost before.
    bool watchDisplay();
    void unwatchDisplay();

    static void onDisplayEvent(GdkEvent* event, gpointer data);
    static void onCompositedChanged(GdkScreen* screen, gpointer data);
    static void onMonitorsChanged(GdkScreen* screen, gpointer data);
    static void onLost(_XDisplay* display, void* data);

    SurfaceHost& host;
    const Outline outline;
    Monitor monitor;
    Rect rect; // the region the shape was cut for, which paint draws
    GdkWindow* window = nullptr;
    bool lost = false;     // the X server is gone, and the window with it
    bool onMonitor = true; // false while no monitor holds the centre
    std::unique_ptr<StayOnTop> onTop;
};
