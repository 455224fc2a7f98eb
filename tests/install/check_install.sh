#!/bin/sh
# Builds the Debian packages as a packager would (a fresh build for /usr), checks them with
# lintian, installs them with dpkg into a scratch root and uses what is installed there: the
# program, its man page, and the library through pkg-config and through find_package.
#   check_install.sh SOURCE_DIR VERSION
set -eu
source="$(cd "$1" && pwd)"
version="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() {
    echo "$*"
    exit 1
}
# Runs a command quietly, and shows its output only when it fails.
quietly() {
    "$@" >"$work/step.log" 2>&1 || {
        cat "$work/step.log"
        fail "failed: $*"
    }
}

# The hardened flags a Debian build passes, with the preprocessor's among the compiler's, as
# debhelper hands them to CMake.
flags="$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get CPPFLAGS)"
flags="$flags $(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get CXXFLAGS)"
linkFlags="$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get LDFLAGS)"
quietly env CXXFLAGS="$flags" LDFLAGS="$linkFlags" cmake -S "$source" -B "$work/build" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr -DBUILD_TESTING=OFF
quietly cmake --build "$work/build" -j 4
(cd "$work/build" && quietly cpack -G DEB)
arch="$(dpkg --print-architecture)"
program="$work/build/rect-overlay_${version}_${arch}.deb"
development="$work/build/librect-overlay-dev_${version}_${arch}.deb"

# The program's dependencies come from dpkg-shlibdeps: the package of the GDK library it links.
gdkLibrary="$(ldd "$work/build/rect-overlay" | awk '/libgdk-3/ { print $3 }')"
gdkPackage="$(dpkg -S "$(realpath "$gdkLibrary")" | sed 's/:.*//')"
dpkg-deb -f "$program" Depends | grep -qw "$gdkPackage" ||
    fail "rect-overlay does not depend on $gdkPackage: $(dpkg-deb -f "$program" Depends)"

# Errors fail; the tags below errors are shown all the same.
lintianStatus=0
lintian --fail-on error "$program" "$development" >"$work/lintian.log" 2>&1 ||
    lintianStatus=$?
grep -v '^running with root privileges' "$work/lintian.log" || true
[ "$lintianStatus" -eq 0 ] || fail "lintian found errors"

# dpkg checks the packages' dependencies against a copy of this machine's package database and
# installs their files under the scratch root. man-db's trigger would run inside that root,
# which has no shell, so triggers wait. A user other than root owns what it installs there.
root="$work/root"
mkdir "$root"
cp -a /var/lib/dpkg "$work/admin"
asUser=""
[ "$(id -u)" -eq 0 ] || asUser=--force-not-root
quietly dpkg $asUser --admindir="$work/admin" --instdir="$root" --no-triggers \
    -i "$program" "$development"
for package in rect-overlay librect-overlay-dev; do
    status="$(dpkg-query --admindir="$work/admin" -W -f='${Status}' "$package")"
    [ "$status" = "install ok installed" ] || fail "$package: $status"
done

# The installed program, with no display to open.
out="$(env -u DISPLAY -u WAYLAND_DISPLAY "$root/usr/bin/rect-overlay" --version)" ||
    fail "--version ended with status $?"
[ "$out" = "rect-overlay $version" ] || fail "--version said: $out"
out="$(env -u DISPLAY -u WAYLAND_DISPLAY "$root/usr/bin/rect-overlay" -h)" ||
    fail "-h ended with status $?"
[ "$out" = "Usage: rect-overlay -p <left>x<top> -s <width>x<height>" ] || fail "-h said: $out"

# The installed man page: compressed, with the project's version, and clean for man and mandoc.
page="$root/usr/share/man/man1/rect-overlay.1.gz"
gzip -t "$page" || fail "the man page is not compressed"
zcat "$page" | head -1 | grep -q "\"rect-overlay $version\"" ||
    fail "the man page's version: $(zcat "$page" | head -1)"
sh "$source/tests/man/check_man.sh" "$page"

# The pkg-config file, for Debian's multiarch libdir.
multiarch="$(dpkg-architecture -qDEB_HOST_MULTIARCH)"
export PKG_CONFIG_PATH="$root/usr/lib/$multiarch/pkgconfig"
for variable in includedir:include libdir:lib/$multiarch; do
    found="$(realpath -m "$(pkg-config --variable="${variable%%:*}" rect-overlay)")"
    [ "$found" = "$root/usr/${variable#*:}" ] || fail "pkg-config ${variable%%:*}: $found"
done
# The header needs the standard library alone: the client compiles with the installed headers as
# its only include path, then links with the library's private dependencies too.
quietly c++ -std=c++17 -I"$(pkg-config --variable=includedir rect-overlay)" -c \
    -o "$work/move_outline.o" "$source/examples/move_outline.cpp"
# shellcheck disable=SC2046
quietly c++ -o "$work/move_outline" "$work/move_outline.o" $(pkg-config --libs --static rect-overlay)

# A CMake client that finds GDK for itself first: its GDK_* variables and PkgConfig::GDK must
# come out of find_package(rect-overlay) as they went in, and still build its own GDK code.
mkdir "$work/client"
cat >"$work/client/gdk_user.cpp" <<'CPP'
#include <gdk/gdk.h>
int main() { return gdk_display_get_default() == nullptr ? 0 : 1; }
CPP
cat >"$work/client/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.16)
project(client CXX)
find_package(PkgConfig REQUIRED)
pkg_check_modules(GDK REQUIRED IMPORTED_TARGET gdk-3.0)
get_cmake_property(names VARIABLES)
list(FILTER names INCLUDE REGEX "^GDK_")
foreach(name IN LISTS names)
    set(before_\${name} "\${\${name}}")
endforeach()
get_target_property(gdkLinksBefore PkgConfig::GDK INTERFACE_LINK_LIBRARIES)

find_package(rect-overlay REQUIRED)

get_cmake_property(namesAfter VARIABLES)
list(FILTER namesAfter INCLUDE REGEX "^GDK_")
if(NOT names STREQUAL namesAfter)
    message(FATAL_ERROR "GDK_ variables before: \${names}; after: \${namesAfter}")
endif()
foreach(name IN LISTS names)
    if(NOT "\${before_\${name}}" STREQUAL "\${\${name}}")
        message(FATAL_ERROR "\${name} changed to \${\${name}}")
    endif()
endforeach()
get_target_property(gdkLinks PkgConfig::GDK INTERFACE_LINK_LIBRARIES)
if(NOT gdkLinks STREQUAL gdkLinksBefore)
    message(FATAL_ERROR "PkgConfig::GDK changed to \${gdkLinks}")
endif()

add_executable(client "$source/examples/move_outline.cpp")
target_link_libraries(client PRIVATE rect-overlay::rect_overlay)
add_executable(gdk_user gdk_user.cpp)
target_include_directories(gdk_user PRIVATE \${GDK_INCLUDE_DIRS})
target_link_libraries(gdk_user PRIVATE \${GDK_LINK_LIBRARIES})
CMAKE
quietly cmake -S "$work/client" -B "$work/client/build" -DCMAKE_PREFIX_PATH="$root/usr"
quietly cmake --build "$work/client/build"
grep -qx "rect-overlay_DIR:PATH=$root/usr/lib/$multiarch/cmake/rect-overlay" \
    "$work/client/build/CMakeCache.txt" || fail "find_package found another rect-overlay"

# Both clients run without a display, which the library reports under their names.
for client in "$work/move_outline" "$work/client/build/client"; do
    err="$(env -u DISPLAY -u WAYLAND_DISPLAY "$client" 2 2>&1 >/dev/null)" || true
    expected="$(basename "$client"): failed gdk_init_check"
    [ "$err" = "$expected" ] || fail "$client said: $err"
done
echo "the packages install with dpkg and their program, man page and library work"
