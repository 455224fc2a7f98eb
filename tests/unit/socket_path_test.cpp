/*
 * Runs waylandSocketPath over a table of runtime directories and display names and checks that it
 * gives the expected path or none, with lengths on both sides of the 108 bytes that path and NUL
 * may take.
 */
#include "wayland/socket_path.h"

#include <gtest/gtest.h>

#include <string>

using namespace rectoverlay;

namespace {

struct SocketCase {
    const char* name;
    const char* runtimeDirectory; // null: unset
    const char* display;          // null: unset
    const char* path;             // null: libwayland refuses
};

// googletest finds this by argument-dependent lookup and prints the name in place of the struct's
// raw bytes.
void PrintTo(const SocketCase& c, std::ostream* os) {
    *os << c.name;
}

// A name of the given length, which with "/run/user/1000/" before it is that much longer.
std::string nameOf(size_t length) {
    return std::string(length, 'w');
}
// The table keeps c_str() pointers into these strings, so they must live as long as the tests run.
const std::string fits = nameOf(107 - 15); // "/run/user/1000/" + 92 bytes + NUL: 108
const std::string fitsPath = "/run/user/1000/" + fits;
const std::string tooLong = nameOf(108 - 15); // 109 with its NUL
// The slash and 106 bytes make 107, and the NUL is the 108th; the next one comes to 109.
const std::string absoluteFits = "/" + nameOf(106);
const std::string absoluteTooLong = "/" + nameOf(107);

class WaylandSocket : public testing::TestWithParam<SocketCase> {};

TEST_P(WaylandSocket, IsWhereLibwaylandLooksOrNone) {
    const SocketCase& c = GetParam();
    const std::optional<std::string> path = waylandSocketPath(c.runtimeDirectory, c.display);
    if (!c.path) {
        // *path is read only if the expectation fails, which is when there is a path.
        EXPECT_FALSE(path) << *path;
    } else {
        // Ends the case when there is no path, so the comparison never dereferences an empty
        // optional.
        ASSERT_TRUE(path);
        EXPECT_EQ(*path, c.path);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, WaylandSocket,
    testing::Values(
        SocketCase{"Named", "/run/user/1000", "wayland-1", "/run/user/1000/wayland-1"},
        SocketCase{"DisplayUnset", "/run/user/1000", nullptr, "/run/user/1000/wayland-0"},
        SocketCase{"DisplayEmpty", "/run/user/1000", "", "/run/user/1000/wayland-0"},
        SocketCase{"RuntimeDirectoryUnset", nullptr, "wayland-1", nullptr},
        SocketCase{"RuntimeDirectoryEmpty", "", "wayland-1", nullptr},
        SocketCase{"RuntimeDirectoryRelative", "run/user/1000", "wayland-1", nullptr},
        SocketCase{"AbsoluteDisplayNeedsNoRuntimeDirectory", nullptr, "/tmp/wayland-9",
                   "/tmp/wayland-9"},
        SocketCase{"LongestThatFits", "/run/user/1000", fits.c_str(), fitsPath.c_str()},
        SocketCase{"OneByteTooLong", "/run/user/1000", tooLong.c_str(), nullptr},
        SocketCase{"AbsoluteLongestThatFits", "", absoluteFits.c_str(), absoluteFits.c_str()},
        SocketCase{"AbsoluteOneByteTooLong", "/run/user/1000", absoluteTooLong.c_str(), nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
