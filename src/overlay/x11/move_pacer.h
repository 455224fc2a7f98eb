// At most one move of the window in flight. A move costs the X server more than it costs the
// overlay, at 3840x2160 many milliseconds, most of it the compositor's repaint: moves sent
// faster than the server shows them would pile up in it, and the screen would show fewer of
// them the faster they came. So the next move waits until the server has handled the last one
// and the screen has been painted since, and the moves that come meanwhile make one more, with
// the latest region. The waits are the main loop's: nothing blocks the display thread.
#pragma once

#include "handles.h"

#include <gdk/gdk.h>

#include <functional>

namespace rectoverlay {

class MovePacer {
  public:
    // resume is called, on the display thread, when a move that was held back may go; lost
    // tells when the connection is gone, and with it the pacer's objects on the server.
    MovePacer(const bool& lost, std::function<void()> resume);
    ~MovePacer();

    MovePacer(const MovePacer&) = delete;
    MovePacer& operator=(const MovePacer&) = delete;

    // Whether a move is in flight; if so, the move asked for now is held back until it lands.
    bool holdBack();
    // Called just before a move is sent: the screen's paints count from here.
    void sending();
    // The move has been sent to the window: asks the server to say when it has come that far.
    void sent(GdkWindow* window);
    // A property notice, which may be the server's answer.
    void propertyChanged(const GdkEventProperty& event, GdkWindow* window);
    // The window was replaced: nothing of the old one is in flight.
    void restart();

  private:
    void landed();
    static GdkFilterReturn onScreenEvent(GdkXEvent* native, GdkEvent* event, gpointer data);
    static gboolean onPaintWaitOver(gpointer data);

    const bool& lost;
    std::function<void()> resume;
    bool serverBusy = false;        // the server has yet to answer for the last move
    bool awaitingPaint = false;     // it has; the screen has yet to be painted
    bool held = false;              // a move came meanwhile
    bool screenPainted = false;     // the screen was painted since the last move was sent
    bool paintsSeen = false;        // the compositor's paints reach the root window
    unsigned long screenDamage = 0; // a damage object on the root window, or 0
    int damageEventBase = 0;
    SourceId paintWait; // gives up waiting for a paint that does not come
};

} // namespace rectoverlay
