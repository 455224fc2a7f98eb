// Surviving the loss of the X server: a session that ends or a server that crashes must not take
// the host program with it.
//
// Xlib meets a dead connection inside whatever call reads or writes it. It marks the display as
// failed, locks it against other threads (as XLockDisplay does) for the atexit handlers to come,
// calls the process-wide I/O error handler, which GDK sets to one that ends the process, and then
// the display's exit handler, which by default calls exit(1). Both are replaced, for GDK's display
// only, with ones that return. From then on Xlib's calls on that display return at once without
// touching the socket, so the call in progress unwinds back into the main loop, which the exit
// handler has told to quit; the display thread then ends without another call on the display,
// and GDK is never asked to touch it again. (libX11 1.8.4 releases the display's mutex before the
// handlers and the returning call releases it once more; glibc's default mutex takes that
// quietly, ThreadSanitizer reports it.)
#include "rect_overlay.h"

#include <gdk/gdkx.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <unistd.h>

namespace {

// GDK opens one display and keeps it for the life of the process, so its loss is for good.
std::atomic<Display*> watched{nullptr};
std::atomic<bool> displayGone{false};
// The handler GDK installed, still in charge of any display the host opens with Xlib itself.
XIOErrorHandler otherDisplays = nullptr;
// The overlay whose display thread is inside gdk_init_check: an I/O error on that thread is the
// loss of the display GDK is opening, before GDK has handed it over.
thread_local RectOverlay* startingOverlay = nullptr;

} // namespace

void RectOverlay::takeOverIOErrors() {
    // GDK installs its handler, which ends the process, when its X11 display class is first
    // used: inside gdk_init_check, once Xlib has the connection and before GDK's own round trips.
    // Taking the class first puts the overlay's handler in its place for the whole start.
    static std::once_flag once;
    std::call_once(once, [] {
        g_type_class_unref(g_type_class_ref(GDK_TYPE_X11_DISPLAY));
        otherDisplays = XSetIOErrorHandler(onIOError);
    });
}

int RectOverlay::onIOError(Display* display) {
    if (display == watched)
        return 0; // the exit handler that follows deals with it
    if (RectOverlay* overlay = startingOverlay)
        overlay->lostWhileStarting(display);
    return otherDisplays ? otherDisplays(display) : 0;
}

bool RectOverlay::initGdk() {
    takeOverIOErrors();
    startingOverlay = this;
    const bool initialised = gdk_init_check(nullptr, nullptr);
    startingOverlay = nullptr;
    return initialised;
}

void RectOverlay::lostWhileStarting(Display* display) {
    // Xlib ends the process through the display's exit handler as soon as this returns, and that
    // handler is still Xlib's own: GDK has not handed the display over to have ours set. So the
    // display thread stays here for good, having done what the overlay does on a loss, and the
    // destructor leaves it behind. It holds no window.
    XUnlockDisplay(display);
    displayGone = true;
    lost = true;
    startingOverlay = nullptr;
    reportLoss();
    stranded = true;
    shown.set_value();
    // The owner may destroy the overlay from here on: nothing of it is touched again.
    for (;;)
        pause();
}

bool RectOverlay::watchDisplay() {
    if (displayGone) {
        lost = true;
        return false;
    }
    Display* display = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
    watched = display;
    XSetIOErrorExitHandler(display, onDisplayLost, this);
    return true;
}

void RectOverlay::unwatchDisplay() {
    // The display outlives the overlay; a loss seen while the window is taken down, or later,
    // must find no overlay to tell and must still not end the process.
    if (Display* display = watched)
        XSetIOErrorExitHandler(display, onDisplayLost, nullptr);
}

void RectOverlay::reportLoss() {
    fprintf(stderr, "%s: lost the display\n", programName);
    if (displayLost)
        displayLost();
}

void RectOverlay::onDisplayLost(Display* display, void* data) {
    // The lock taken for the atexit handlers would outlive the display thread and hang the
    // first other thread that touches the display: at the latest, libGL's destructor at exit.
    XUnlockDisplay(display);
    displayGone = true;
    // Xlib may call it more than once for one loss.
    auto* overlay = static_cast<RectOverlay*>(data);
    if (overlay && !overlay->lost) {
        overlay->lost = true;
        overlay->quit();
    }
}
