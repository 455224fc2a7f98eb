// The overlay's X11 window and its shape: an override-redirect window that covers one monitor,
// cut down to the pixels of the outline, so that the X server and the compositor handle those
// pixels alone however large the monitor is, and the screen can show no more than the outline,
// whether a compositor blends the window or not.
#pragma once

#include "geometry.h"
#include "handles.h"
#include "surface.h"

#include <gdk/gdk.h>

#include <vector>

namespace rectoverlay {

// A monitor as GDK reports it: its area in logical pixels of the screen, and its scale.
struct Monitor {
    PixelBox area;
    int32_t scale = 1;
};

// The pixels of the boxes, as GDK takes them.
OwnedRegion regionOf(const std::vector<PixelBox>& boxes);

class ShapedWindow {
  public:
    // Creates the window on the monitor, hidden, with every hint the overlay needs, and shapes it
    // to the region's footprint (shown while that is not empty, unless hidden is set).
    ShapedWindow(const Monitor& monitor, const Outline& outline, const Rect& region, bool hidden);
    // Destroys the window, unless abandon() said the server took it.
    ~ShapedWindow();
    ShapedWindow(const ShapedWindow&) = delete;
    ShapedWindow& operator=(const ShapedWindow&) = delete;

    // The server is gone, and the window with it: no call on its connection.
    void abandon() { window = nullptr; }
    // Before the window's end, with nothing left to receive its events: waits for the server
    // and drops the display's pending events, so that GDK frees what it keeps of the paints.
    void forgetPaints();

    GdkWindow* get() const { return window; }
    const Monitor& monitor() const { return on; }
    const Outline& outline() const { return stroke; }
    // The region the shape was cut for, which a paint draws.
    const Rect& region() const { return drawn; }
    bool visible() const;

    // Cuts the window down to the footprint of the region and maps it, or unmaps it while the
    // footprint is empty. With boxes to keep, the shape also holds them, for the paint that comes
    // next to clear, and the window stays mapped or not as it is.
    void reshape(const Rect& region, const std::vector<PixelBox>& kept = {});
    // The device pixels the stroke of the region touches.
    std::vector<PixelBox> footprint() const;
    // What the shape holds, in logical pixels, as the boxes a paint draws one by one: the
    // footprint of the region, and during a move the kept boxes too.
    const std::vector<PixelBox>& shown() const { return shownBoxes; }

  private:
    void shape(const std::vector<PixelBox>& kept);
    // The server's shape set to exactly these device pixels.
    void cutTo(const std::vector<PixelBox>& boxes);
    // Makes compositors that overlook a change of shape take the new one.
    void followShape();
    // Maps the hidden window, and only then raises it over every window.
    void showThenRaise();
    // Whether the window manager's compositor overlooks changes of shape (marco's does).
    static bool overlooksShapes();

    const Monitor on;
    const Outline stroke;
    Rect drawn;
    std::vector<PixelBox> shownBoxes;
    GdkWindow* window = nullptr;
    const bool offMonitor;        // no monitor holds the centre: the window stays hidden
    bool shapeOverlooked = false; // asked again for every new window, as the desktop may change
};

} // namespace rectoverlay
