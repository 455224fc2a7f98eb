// What the overlay says on standard error, and how long it waits for a display to answer: the
// one place below everything that prints or waits.
#pragma once

#include <chrono>
#include <cstdarg>

#include <rect-overlay/export.h>

// The first word of every diagnostic (declared for clients in rect_overlay.h); defined in
// program_name.cpp.
extern RECT_OVERLAY_EXPORT const char* programName;

namespace rectoverlay {

// A display that takes the connection and has not answered in this time counts as none. A live
// one answers in a millisecond or so, but one starved on a loaded machine (KWin drawing in
// software, say) can take more than a second.
inline constexpr std::chrono::milliseconds answerLimit{5000};

// programName, or the process's short name while programName is null (a client's own
// definition that was never given a value).
const char* shownProgramName();

// Writes one line on standard error: programName, a colon, a blank and the text, in one write.
void report(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The same for a message a display library hands its log handler (libwayland's): trailing line
// breaks are dropped and inner ones become blanks, so that it too is one line.
void reportLibraryMessage(const char* format, va_list arguments);

} // namespace rectoverlay
