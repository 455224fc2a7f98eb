// Reading the command line into the region to outline. Nothing here prints or exits: the caller
// turns the outcome into the usage line, a diagnostic or a run.
#pragma once

#include <rect-overlay/rect.h>

enum class OptionsOutcome {
    run,         // rect holds a valid position and size
    usage,       // -h or --help came before any error
    version,     // --version came before any error
    badPosition, // badArgument is the -p argument that could not be read
    badSize,     // badArgument is the -s argument that could not be read
    missing,     // -p or -s was never given validly
};

struct Options {
    OptionsOutcome outcome = OptionsOutcome::missing;
    Rect rect;
    const char* badArgument = nullptr;
};

// Reads "p:s:h", --help and --version with getopt_long, which may reorder argv and prints its own
// diagnostics, named by argv[0], for unknown options and missing arguments. Safe to call more
// than once in a process.
Options readOptions(int argc, char** argv);

// Reads "<first>x<second>" the way sscanf's "%dx%d" does (white space before each number, a
// sign, anything after the second number), but fails instead of overflowing when a number does
// not fit a signed 32-bit integer.
bool readPair(const char* text, int32_t& first, int32_t& second);
