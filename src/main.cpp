// rect-overlay: outline a region of the screen until SIGQUIT.
#include "finish_output.h"
#include "options.h"
#include "overlay/standard_streams.h"
#include "quit_signal.h"
#include <rect-overlay/rect_overlay.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <libgen.h> // last, so that basename is the XPG one that may modify its argument

namespace {

const Color outlineColor{0.8, 0.0, 0.0, 1.0};
const double outlineWidth = 3.0;
// Set on the display thread when the display is lost.
std::atomic<bool> lost{false};

} // namespace

int main(int argc, char** argv) {
    // Started with standard streams closed, the quit pipe or the X connection would take their
    // numbers, and a message on standard error would go into the X stream.
    rectoverlay::openStandardStreams(2);
    std::string invocation = argc > 0 && argv[0] && *argv[0] ? argv[0] : "rect-overlay";
    char* shortName = basename(invocation.data());
    programName = shortName;
    // getopt names the program by argv[0] in its own messages; they start as ours do.
    if (argc > 0)
        argv[0] = shortName;

    const Options options = readOptions(argc, argv);
    switch (options.outcome) {
    case OptionsOutcome::usage:
        printf("Usage: %s -p <left>x<top> -s <width>x<height>\n", programName);
        rectoverlay::exitAfterOutput();
    case OptionsOutcome::version:
        // The package's name, whatever the name the program was invoked by.
        printf("rect-overlay %s\n", RECT_OVERLAY_VERSION);
        rectoverlay::exitAfterOutput();
    case OptionsOutcome::badPosition:
        fprintf(stderr, "%s: failed reading position from %s\n", programName, options.badArgument);
        exit(-1);
    case OptionsOutcome::badSize:
        fprintf(stderr, "%s: failed reading size from %s\n", programName, options.badArgument);
        exit(-1);
    case OptionsOutcome::missing:
        fprintf(stderr, "%s: position and size are required arguments\n", programName);
        exit(-1);
    case OptionsOutcome::run:
        break;
    }

    // Installed before the overlay starts, so that a SIGQUIT sent while it is still coming up
    // ends the program in order too, instead of killing it.
    installQuitHandler();
    // With its display gone there is nothing left to show and nothing to come back to; ending
    // leaves no orphan behind the session.
    auto overlay = std::make_unique<RectOverlay>(options.rect, outlineColor, outlineWidth, [] {
        lost = true;
        requestQuit();
    });
    overlayStarted();
    {
        std::unique_lock<std::mutex> lock(quitMutex);
        waitForQuit(lock);
        overlay.reset();
    }
    releaseQuitHandler();
    return lost ? 1 : 0;
}
