// The overlay under X11: an override-redirect window that covers the chosen monitor, cut down to
// the pixels of the outline, blended by the compositing manager, kept above managed windows, and
// made anew when the compositing manager or the monitors change. It survives the loss of the X
// server.
#pragma once

#include "handles.h"
#include "surface.h"
#include "x11/move_pacer.h"
#include "x11/stay_on_top.h"

#include <gdk/gdk.h>

#include <functional>
#include <memory>
#include <vector>

struct _XDisplay;

namespace rectoverlay {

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
    // while the footprint is empty or no monitor holds the centre. With boxes to keep, the shape
    // also holds them, for the paint that comes next to clear, and the window stays as it is.
    void shapeWindow(const std::vector<PixelBox>& kept = {});
    // The device pixels the stroke of rect touches.
    std::vector<PixelBox> footprint() const;
    // The server's shape set to exactly these device pixels.
    void cutTo(const std::vector<PixelBox>& boxes);
    // Makes compositors that overlook a change of shape take the new one.
    void followShape();
    // Maps the hidden window, and only then raises it over every window.
    void showThenRaise();
    // Whether the window manager's compositor overlooks changes of shape (marco's does).
    static bool overlooksShapes();
    // The pixels of the boxes, as GDK takes them.
    static OwnedRegion regionOf(const std::vector<PixelBox>& boxes);
    // Draws the stroke of rect on the exposed pixels of the shape.
    void paint(const cairo_region_t* exposed);
    void handleEvent(GdkEvent* event);
    void compositedChanged();
    void monitorsChanged();
    // Replaces Xlib's handling of a lost connection, which GDK makes end the process, for
    // GDK's display; false when it was lost before.
    bool watchDisplay();
    void unwatchDisplay();

    // Follows the owner of the compositing manager's selection.
    void watchCompositor();
    static GdkFilterReturn onSelectionEvent(GdkXEvent* native, GdkEvent* event, gpointer data);
    static void onDisplayEvent(GdkEvent* event, gpointer data);
    static void onCompositedChanged(GdkScreen* screen, gpointer data);
    static void onMonitorsChanged(GdkScreen* screen, gpointer data);
    static void onLost(_XDisplay* display, void* data);

    SurfaceHost& host;
    const Outline outline;
    Monitor monitor;
    Rect rect;    // the region the shape was cut for, which paint draws
    Rect waiting; // the latest region, while a move is held back
    // What the shape holds, in logical pixels, as the boxes a paint draws one by one: the
    // footprint of rect, and during a move the old one's too.
    std::vector<PixelBox> shown;
    GdkWindow* window = nullptr;
    bool lost = false;            // the X server is gone, and the window with it
    bool onMonitor = true;        // false while no monitor holds the centre
    bool shapeOverlooked = false; // asked again for every new window, as the desktop may change
    std::unique_ptr<StayOnTop> onTop;
    std::unique_ptr<MovePacer> pacer;
    int fixesEventBase = 0;
    unsigned long compositorSelection = 0; // the atom _NET_WM_CM_Sn, or 0
    unsigned long compositorOwner = 0;     // its owner, as last seen
};

} // namespace rectoverlay
