#include "finish_output.h"

#include "overlay/diagnostics.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace rectoverlay {

void exitAfterOutput() {
    // printf only buffers when standard output is a file or a pipe: the write, and its failure,
    // come with the flush in fclose. An earlier failed write (a terminal's line) leaves the error
    // flag set but may leave errno to later calls, so its reason is given only when fclose has
    // one of its own.
    const bool failedBefore = ferror(stdout) != 0;
    errno = 0;
    const bool failedClosing = fclose(stdout) != 0;
    if (failedBefore || failedClosing) {
        if (failedClosing && errno != 0)
            report("write error: %s", strerror(errno));
        else
            report("write error");
        exit(writeErrorStatus);
    }
    exit(0);
}

} // namespace rectoverlay
