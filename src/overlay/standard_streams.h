// Keeping descriptors 0 to 2 for the standard streams, so that nothing opened later (a pipe, the
// X connection) can take one of their numbers and receive what is meant for the terminal.
#pragma once

namespace rectoverlay {

// Opens /dev/null on every descriptor from 0 to last that is closed.
void openStandardStreams(int last);

} // namespace rectoverlay
