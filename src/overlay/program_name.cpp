// programName alone in its object file: a client that defines a programName of its own then links
// against the static archive too, since nothing else would pull this member in.
#include "diagnostics.h"

#include <cerrno>

// Constant-initialised, so that a client's own definition, which takes this one's place in the
// shared library as in the archive, keeps the value it was given.
const char* programName = nullptr;

namespace {

// Before any client code runs, unless a client definition has already given it a value.
__attribute__((constructor)) void onLoad() {
    if (!programName)
        programName = program_invocation_short_name;
}

} // namespace
