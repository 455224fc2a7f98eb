#include "finish_output.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace rectoverlay {

void exitAfterOutput(const char* name) {
    // printf only buffers when standard output is a file or a pipe: the write, and its failure,
    // come with the flush in fclose. An earlier failed write (a terminal's line) leaves the error
    // flag set but may leave errno to later calls, so its reason is given only when fclose has
    // one of its own.
    const bool failedBefore = ferror(stdout) != 0;
    errno = 0;
    const bool failedClosing = fclose(stdout) != 0;
    if (failedBefore || failedClosing) {
        // The program's own line, as its other messages are: the overlay's reporter is in the
        // library, which a run that only prints never loads.
        if (failedClosing && errno != 0)
            fprintf(stderr, "%s: write error: %s\n", name, strerror(errno));
        else
            fprintf(stderr, "%s: write error\n", name);
        exit(writeErrorStatus);
    }
    exit(0);
}

} // namespace rectoverlay
