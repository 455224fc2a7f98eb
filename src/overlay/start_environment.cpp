#include "start_environment.h"

#include <cerrno>
#include <cstdlib>

namespace rectoverlay {

namespace {

std::optional<std::string> disableGdkGl() {
    const char* value = getenv("GDK_GL");
    std::optional<std::string> before = value ? std::optional<std::string>(value) : std::nullopt;
    setenv("GDK_GL", "disable", 1);
    return before;
}

std::optional<std::string> setAsideUnusableGdkScale() {
    const char* value = getenv("GDK_SCALE");
    if (!value)
        return std::nullopt;
    // A whole number of device pixels to the logical one, up to where a monitor 7680 pixels wide
    // would still be 240 logical pixels wide.
    char* end = nullptr;
    errno = 0;
    const long scale = strtol(value, &end, 10);
    if (*value && !*end && errno == 0 && scale >= 1 && scale <= 32)
        return std::nullopt;
    std::string saved = value;
    unsetenv("GDK_SCALE");
    return saved;
}

} // namespace

StartEnvironment::StartEnvironment()
    : glBefore(disableGdkGl()), scaleSetAside(setAsideUnusableGdkScale()) {}

StartEnvironment::~StartEnvironment() {
    if (glBefore)
        setenv("GDK_GL", glBefore->c_str(), 1);
    else
        unsetenv("GDK_GL");
    if (scaleSetAside)
        setenv("GDK_SCALE", scaleSetAside->c_str(), 1);
}

} // namespace rectoverlay
