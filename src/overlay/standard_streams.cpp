#include "standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

namespace rectoverlay {

void openStandardStreams(int last) {
    // An open takes the lowest free number, so opening until one lands above last fills exactly
    // the closed ones. Testing each descriptor first would leave a gap in which another thread
    // of a host program could take the number.
    for (;;) {
        const int fd = open("/dev/null", O_RDWR);
        if (fd < 0)
            return;
        if (fd > last) {
            close(fd);
            return;
        }
    }
}

} // namespace rectoverlay
