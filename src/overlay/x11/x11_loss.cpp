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
#include "x11_window.h"

#include <gdk/gdkx.h>

#include <atomic>

namespace {

// GDK opens one display and keeps it for the life of the process, so its loss is for good.
std::atomic<Display*> watched{nullptr};
std::atomic<bool> lostBefore{false};
// The handler GDK installed, still in charge of any display the host opens with Xlib itself.
std::atomic<XIOErrorHandler> otherDisplays{nullptr};

int onIOError(Display* display) {
    if (display == watched)
        return 0; // the exit handler that follows deals with it
    const XIOErrorHandler other = otherDisplays;
    return other ? other(display) : 0;
}

} // namespace

bool X11Window::watchDisplay() {
    if (lostBefore)
        return false;
    Display* display = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
    if (watched.exchange(display) != display)
        otherDisplays = XSetIOErrorHandler(onIOError);
    XSetIOErrorExitHandler(display, onLost, this);
    return true;
}

void X11Window::unwatchDisplay() {
    // The display outlives the overlay; a loss seen while the window is taken down, or later,
    // must find no overlay to tell and must still not end the process.
    if (Display* display = watched)
        XSetIOErrorExitHandler(display, onLost, nullptr);
}

void X11Window::onLost(Display* display, void* data) {
    // The lock taken for the atexit handlers would outlive the display thread and hang the
    // first other thread that touches the display: at the latest, libGL's destructor at exit.
    XUnlockDisplay(display);
    lostBefore = true;
    // Xlib may call it more than once for one loss.
    auto* surface = static_cast<X11Window*>(data);
    if (surface && !surface->lost) {
        surface->lost = true;
        surface->host.markLost();
    }
}
