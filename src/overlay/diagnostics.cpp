#include "diagnostics.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace rectoverlay {

namespace {

void writeLine(char* text) {
    size_t length = strlen(text);
    while (length > 0 && text[length - 1] == '\n')
        text[--length] = '\0';
    std::replace(text, text + length, '\n', ' ');
    // One call, so that lines from other threads of the host do not break into it.
    fprintf(stderr, "%s: %s\n", shownProgramName(), text);
}

} // namespace

const char* shownProgramName() {
    return programName ? programName : program_invocation_short_name;
}

void report(const char* format, ...) {
    char text[1024];
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    writeLine(text);
}

void reportLibraryMessage(const char* format, va_list arguments) {
    char text[1024];
    vsnprintf(text, sizeof text, format, arguments);
    writeLine(text);
}

} // namespace rectoverlay
