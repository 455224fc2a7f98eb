// The end of a run that only prints (usage, version): what was printed must have reached its
// destination, or the caller learns that it did not.
#pragma once

namespace rectoverlay {

// Status after standard output could not be written, the one ls uses.
inline constexpr int writeErrorStatus = 2;

// Flushes and closes standard output, then ends the program: with status 0 once everything
// printed was written, otherwise with "<name>: write error: <reason>" on standard error and
// writeErrorStatus (a full device, a closed pipe whose SIGPIPE is ignored).
[[noreturn]] void exitAfterOutput(const char* name);

} // namespace rectoverlay
