// rect-overlay: outline a region of the screen until SIGQUIT.
#include "finish_output.h"
#include "options.h"
#include "overlay/standard_streams.h"
#include "overlay_library.h"
#include "quit_signal.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <libgen.h> // last, so that basename is the XPG one that may modify its argument

namespace {

const rect_overlay_color outlineColor{0.8, 0.0, 0.0, 1.0};
const double outlineWidth = 3.0;
// The first word of the program's own messages; the library's carry it too.
const char* programName = "rect-overlay";
// Set on the display thread when the display is lost.
std::atomic<bool> lost{false};

// With its display gone there is nothing left to show and nothing to come back to; ending
// leaves no orphan behind the session.
void onLost(void*) {
    lost = true;
    requestQuit();
}

} // namespace

int main(int argc, char** argv) {
    // First of all, before the display libraries are loaded: a SIGQUIT from here on ends the
    // program in order, also one that comes while the libraries are still being mapped.
    installQuitHandler();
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
        rectoverlay::exitAfterOutput(programName);
    case OptionsOutcome::version:
        // The package's name, whatever the name the program was invoked by.
        printf("rect-overlay %s\n", RECT_OVERLAY_VERSION);
        rectoverlay::exitAfterOutput(programName);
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

    // Loaded before the waker thread starts, so that a failure can still end the process with
    // exit; a quit while it loads is taken up by the waker as it starts.
    const OverlayLibrary library(programName);
    startQuitWaker();
    library.setProgramName(programName);
    const rect_overlay_rect region{options.rect.left, options.rect.top, options.rect.width,
                                   options.rect.height};
    // A quit that came during the loading ends the program before anything is shown.
    OverlayLibrary::Overlay overlay;
    if (!quitRequested) {
        overlay = library.create(region, outlineColor, outlineWidth, onLost);
        if (!overlay)
            fprintf(stderr, "%s: could not start the overlay\n", programName);
    }
    overlayStarted();
    {
        std::unique_lock<std::mutex> lock(quitMutex);
        waitForQuit(lock);
        overlay.reset();
    }
    releaseQuitHandler();
    return lost ? 1 : 0;
}
