// The overlay under X11: the shaped window on the monitor that holds the region's centre, blended
// by the compositing manager, kept above managed windows, moved one move at a time, and made anew
// when the compositing manager or the monitors change. It survives the loss of the X server.
#pragma once

#include "surface.h"
#include "x11/move_pacer.h"
#include "x11/shaped_window.h"
#include "x11/stay_on_top.h"
#include "x11/x11_loss.h"

#include <gdk/gdk.h>

#include <memory>

namespace rectoverlay {

class X11Window final : public Surface {
  public:
    // Takes over the handling of a lost connection from GDK; tells the host at once when the
    // display was lost before this window came.
    X11Window(SurfaceHost& host, const Outline& outline);
    ~X11Window() override;

    // Chooses the monitor for the latest region and shows it there, once the screen can show it:
    // it needs an alpha channel and a compositing manager, which may come later, and a monitor
    // under the centre, which a later region or a change of the monitors may bring. Each failure
    // is reported once.
    void start();
    void redraw(const Rect& region) override;

  private:
    // The compositing manager that the start waited for has come.
    void firstCompositor();
    // No monitor holds the centre at the start: says so once, and waits for a region or a
    // layout that brings one.
    void awaitMonitor();
    void show(const Monitor& chosen);
    // Replaces the window with a new one on the monitor, showing the region it showed or the
    // one given.
    void reopenWindow();
    void reopenWindow(Rect region);
    // Chooses the monitor again when the region's centre has left the one shown on, and shows
    // the region on the new one, or hides while no monitor holds the centre; true when it did.
    bool followCentre(const Rect& region);
    void handleEvent(GdkEvent* event);
    void compositedChanged();
    void monitorsChanged();
    // Follows the owner of the compositing manager's selection.
    void watchCompositor();

    static GdkFilterReturn onSelectionEvent(GdkXEvent* native, GdkEvent* event, gpointer data);
    static void onDisplayEvent(GdkEvent* event, gpointer data);
    static void onFirstCompositor(GdkScreen* screen, gpointer data);
    static void onCompositedChanged(GdkScreen* screen, gpointer data);
    static void onMonitorsChanged(GdkScreen* screen, gpointer data);

    SurfaceHost& host;
    const Outline outline;
    std::unique_ptr<LossWatch> loss;
    bool lost = false; // the X server is gone, and the window with it
    Monitor monitor;
    bool onMonitor = true; // false while no monitor holds the centre
    // A move clears the old stroke before it leaves the shape (XWayland shows what lies outside).
    bool clearsBeforeReshape = false;
    Rect waiting; // the latest region, while a move is held back
    std::unique_ptr<ShapedWindow> window;
    std::unique_ptr<StayOnTop> onTop;
    std::unique_ptr<MovePacer> pacer;
    int fixesEventBase = 0;
    unsigned long compositorSelection = 0; // the atom _NET_WM_CM_Sn, or 0
    unsigned long compositorOwner = 0;     // its owner, as last seen
};

} // namespace rectoverlay
