// Surviving the loss of the X server: a session that ends or a server that crashes must not take
// the host program with it.
#pragma once

#include <functional>

struct _XDisplay;

namespace rectoverlay {

// gdk_init_check, with the overlay's handler of a lost X connection in place from the start rather
// than GDK's, which ends the process. Should the X server go while GDK is still opening it, lost
// is called there, on this thread, and must not return: returning into Xlib would end the process.
bool initGdkWatchingX11(const std::function<void()>& lost);

// Replaces Xlib's handling of a lost connection for GDK's display, for as long as it lives: lost is
// then called once, on the display thread, inside whatever call met the dead connection, and
// every later Xlib call on the display returns at once.
class LossWatch {
  public:
    explicit LossWatch(std::function<void()> lost);
    // A loss seen later must find nothing to tell, and must still not end the process.
    ~LossWatch();
    LossWatch(const LossWatch&) = delete;
    LossWatch& operator=(const LossWatch&) = delete;

    // The connection is gone, before this watch or since.
    bool lost() const { return gone; }

  private:
    static void onLost(_XDisplay* display, void* data);

    std::function<void()> tell;
    bool gone = false;
};

} // namespace rectoverlay
