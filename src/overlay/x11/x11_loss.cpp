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
//
// While GDK is still opening the display there is no display to set an exit handler on yet, and
// Xlib reads a display's exit handler before it calls the I/O error handler: a loss then cannot
// be survived by returning. The handler is in place all the same, and the display thread stays
// in it (see initGdkWatchingX11).
#include "x11/x11_loss.h"

#include <gdk/gdkx.h>

#include <atomic>
#include <mutex>
#include <utility>

namespace rectoverlay {

namespace {

// The display of GDK's that the overlay watches, and whether it was lost: a later overlay then
// opens the display anew.
std::atomic<Display*> watched{nullptr};
std::atomic<bool> lostBefore{false};
// The handler GDK installed, still in charge of any display the host opens with Xlib itself.
XIOErrorHandler otherDisplays = nullptr;
// Set on the display thread while GDK opens its display: an I/O error on that thread then is
// the loss of that display, before GDK has handed it over.
thread_local const std::function<void()>* lostWhileOpening = nullptr;

int onIOError(Display* display) {
    if (display == watched)
        return 0; // the exit handler that follows deals with it
    if (const std::function<void()>* lost = lostWhileOpening) {
        // Xlib ends the process through the display's exit handler as soon as this returns, and
        // that handler is still Xlib's own (it is read before this is called), so this does not
        // return.
        XUnlockDisplay(display);
        lostBefore = true;
        lostWhileOpening = nullptr;
        (*lost)();
    }
    return otherDisplays ? otherDisplays(display) : 0;
}

// GDK keeps the display it opened first as its default for the life of the process, dead or
// alive. After its loss a later overlay opens the display the environment names anew; the dead
// one is then closed, its descriptor with it, while it is still the watched one, so that Xlib's
// complaints about it go nowhere.
bool replaceLostDisplay() {
    GdkDisplay* dead = gdk_display_get_default();
    GdkDisplay* fresh = gdk_display_open(nullptr);
    if (!fresh)
        return false;
    gdk_display_manager_set_default_display(gdk_display_manager_get(), fresh);
    if (dead)
        gdk_display_close(dead);
    watched = nullptr;
    lostBefore = false;
    return true;
}

} // namespace

bool initGdkWatchingX11(const std::function<void()>& lost) {
    // GDK installs its handler, which ends the process, when its X11 display class is first
    // used: inside gdk_init_check, once Xlib has the connection and before GDK's own round trips.
    // Taking the class first puts the overlay's handler in its place for the whole start.
    static std::once_flag once;
    std::call_once(once, [] {
        g_type_class_unref(g_type_class_ref(GDK_TYPE_X11_DISPLAY));
        otherDisplays = XSetIOErrorHandler(onIOError);
    });
    lostWhileOpening = &lost;
    bool initialised = gdk_init_check(nullptr, nullptr);
    if (initialised && lostBefore)
        initialised = replaceLostDisplay();
    lostWhileOpening = nullptr;
    return initialised;
}

LossWatch::LossWatch(std::function<void()> lost) : tell(std::move(lost)) {
    if (lostBefore) {
        gone = true;
        return;
    }
    Display* display = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
    watched = display;
    XSetIOErrorExitHandler(display, onLost, this);
}

LossWatch::~LossWatch() {
    // The display outlives the overlay.
    if (Display* display = watched; display && !gone)
        XSetIOErrorExitHandler(display, onLost, nullptr);
}

void LossWatch::onLost(Display* display, void* data) {
    // The lock taken for the atexit handlers would outlive the display thread and hang the
    // first other thread that touches the display: at the latest, libGL's destructor at exit.
    XUnlockDisplay(display);
    lostBefore = true;
    // Xlib may call it more than once for one loss.
    auto* watch = static_cast<LossWatch*>(data);
    if (watch && !watch->gone) {
        watch->gone = true;
        watch->tell();
    }
}

} // namespace rectoverlay
