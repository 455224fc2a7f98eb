#!/bin/sh
# Builds the Debian packages as a packager would (a fresh build for /usr), checks their control
# fields and lintian's view of them, installs them with dpkg into a scratch root and uses what is
# installed there: the program, its man page, its debugging symbols, and the library through
# pkg-config and through find_package.
#   check_install.sh SOURCE_DIR VERSION DESKTOP_TESTS
# DESKTOP_TESTS is the tests' x11_tests program, which runs the installed clients on a
# headless desktop.
set -eu
source="$(cd "$1" && pwd)"
version="$2"
desktopTests="$3"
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

# A build for /usr takes Debian's build flags itself (cmake/debian_flags.cmake), as the README's
# recipe relies on.
quietly cmake -S "$source" -B "$work/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_INSTALL_PREFIX=/usr -DBUILD_TESTING=OFF
quietly cmake --build "$work/build" -j 4
(cd "$work/build" && quietly cpack -G DEB)
arch="$(dpkg --print-architecture)"
multiarch="$(dpkg-architecture -qDEB_HOST_MULTIARCH)"
deb() {
    echo "$work/build/${1}_${version}_${arch}.deb"
}
library=librect-overlay1
packages="rect-overlay $library librect-overlay-dev rect-overlay-dbgsym $library-dbgsym"
debs=""
for package in $packages; do
    [ -f "$(deb "$package")" ] || fail "cpack made no $package: $(ls "$work/build"/*.deb)"
    debs="$debs $(deb "$package")"
done
field() {
    dpkg-deb -f "$(deb "$1")" "$2"
}
# The package's field, a list of comma-separated entries, has the entry, or the entry with a
# version after it when the entry names a package alone.
expectField() {
    found="$(field "$1" "$2")"
    echo ", $found," | grep -qF -e ", $3," -e ", $3 (" || fail "$1's $2 lacks \"$3\": $found"
}

# The library's dependencies come from dpkg-shlibdeps, which reads the library and its X11 module
# (a private one, in a directory of its own): among them the package of the GDK library that the
# module links. The program loads the library at run time, which dpkg-shlibdeps cannot see; the
# development package holds the library's link, and the -dev package of every module a --static
# client needs.
x11Module="rect-overlay-1/x11-surface.so"
gdkLibrary="$(LD_LIBRARY_PATH="$work/build" ldd "$work/build/$x11Module" |
    awk '/libgdk-3/ { print $3 }')"
[ -n "$gdkLibrary" ] || fail "the X11 module links no GDK"
dpkg-deb -c "$(deb $library)" | grep -q " \./usr/lib/$multiarch/$x11Module\$" ||
    fail "$library holds no $x11Module"
expectField $library Depends "$(dpkg -S "$(realpath "$gdkLibrary")" | sed 's/:.*//')"
expectField rect-overlay Depends "$library (= $version)"
expectField librect-overlay-dev Depends "$library (= $version)"
for module in $(sed -n 's/^Requires.private: *//p' "$work/build/rect-overlay.pc" | tr ',' ' '); do
    pcFile="$(pkg-config --variable=pcfiledir "$module")/$module.pc"
    expectField librect-overlay-dev Depends "$(dpkg -S "$(realpath "$pcFile")" | sed 's/:.*//')"
done
for package in $library librect-overlay-dev $library-dbgsym; do
    [ "$(field "$package" Multi-Arch)" = same ] || fail "$package is not Multi-Arch: same"
done
for package in rect-overlay $library; do
    expectField "$package-dbgsym" Depends "$package (= $version)"
done
# The library's control files: its symbols for dpkg-shlibdeps, and the ldconfig trigger in
# place of maintainer scripts.
dpkg-deb -e "$(deb $library)" "$work/control"
[ "$(cat "$work/control/triggers")" = "activate-noawait ldconfig" ] ||
    fail "the library's triggers: $(cat "$work/control/triggers")"
head -1 "$work/control/symbols" | grep -qx "librect-overlay.so.1 $library #MINVER#" ||
    fail "the library's symbols file starts: $(head -1 "$work/control/symbols")"
for script in preinst postinst prerm postrm; do
    [ ! -e "$work/control/$script" ] || fail "the library has a $script"
done
# The copyright file has the notice of each protocol description whose generated code is built
# in: the layer shell's and the four that wayland-protocols installs, each with its holders.
dpkg-deb --fsys-tarfile "$(deb rect-overlay)" |
    tar xOf - ./usr/share/doc/rect-overlay/copyright >"$work/copyright"
for protocol in protocols/wlr-layer-shell-unstable-v1.xml \
    wayland-protocols/stable/xdg-shell/xdg-shell.xml \
    wayland-protocols/stable/viewporter/viewporter.xml \
    wayland-protocols/unstable/xdg-output/xdg-output-unstable-v1.xml \
    wayland-protocols/staging/fractional-scale/fractional-scale-v1.xml; do
    sed -n "/^Files: .*\/${protocol##*/}\$/,/^\$/p" "$work/copyright" >"$work/stanza"
    if ! grep -qx "Files: $protocol" "$work/stanza" || ! grep -q "^Copyright: [0-9]" "$work/stanza" ||
        ! grep -q "copyright notice" "$work/stanza"; then
        fail "the copyright file has no stanza for $protocol with its holders and notice"
    fi
done

# Lintian, pedantic and with experimental and informational tags, finds nothing.
# shellcheck disable=SC2086
lintian --pedantic -E -I $debs 2>&1 | grep -v '^running with root privileges' >"$work/lintian.log" ||
    true
[ ! -s "$work/lintian.log" ] || {
    cat "$work/lintian.log"
    fail "lintian found the tags above"
}

# dpkg checks the packages' dependencies against a copy of this machine's package database and
# installs their files under the scratch root. man-db's trigger would run inside that root,
# which has no shell, so triggers wait. A user other than root owns what it installs there.
root="$work/root"
mkdir "$root"
cp -a /var/lib/dpkg "$work/admin"
asUser=""
[ "$(id -u)" -eq 0 ] || asUser=--force-not-root
# shellcheck disable=SC2086
quietly dpkg $asUser --admindir="$work/admin" --instdir="$root" --no-triggers -i $debs
for package in $packages; do
    status="$(dpkg-query --admindir="$work/admin" -W -f='${Status}' "$package")"
    [ "$status" = "install ok installed" ] || fail "$package: $status"
done
# The debugging symbols are where gdb looks for them: under the build ID of the stripped files.
for file in usr/bin/rect-overlay "usr/lib/$multiarch/librect-overlay.so.1" \
    "usr/lib/$multiarch/$x11Module"; do
    id="$(readelf -n "$root/$file" | sed -n 's/.*Build ID: //p')"
    debug="$root/usr/lib/debug/.build-id/$(echo "$id" | cut -c1-2)/$(echo "$id" | cut -c3-).debug"
    if [ -z "$id" ] || [ ! -f "$debug" ]; then
        fail "no debugging symbols for $file (build ID $id)"
    fi
    if readelf -S "$root/$file" | grep -q '\.debug_info'; then
        fail "$file is not stripped"
    fi
    # (readelf misses the program interpreter, whose section a debug file keeps empty.)
    readelf -S "$debug" 2>/dev/null | grep -q '\.debug_info' ||
        fail "$debug has no debugging information"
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
export PKG_CONFIG_PATH="$root/usr/lib/$multiarch/pkgconfig"
for variable in includedir:include libdir:lib/$multiarch; do
    found="$(realpath -m "$(pkg-config --variable="${variable%%:*}" rect-overlay)")"
    [ "$found" = "$root/usr/${variable#*:}" ] || fail "pkg-config ${variable%%:*}: $found"
done
# The example, built by the line its comment gives, as written there.
line="$(sed -n 's|^//   \(c++ move_outline.cpp .*\)$|\1|p' "$source/examples/move_outline.cpp")"
[ -n "$line" ] || fail "examples/move_outline.cpp gives no build line"
mkdir "$work/example"
cp "$source/examples/move_outline.cpp" "$work/example/"
(cd "$work/example" && quietly sh -c "$line")

# The clients of the table below come from the test clients' sources, overlay_client.cpp (C++),
# c_client.c (C) and ctypes_client.py, which take the same commands on standard input.
clients="$source/tests/desktop"
cat >"$work/own_name.cpp" <<'CPP'
// A program's own programName, which takes the library's place.
const char* programName = "its-own-name";
CPP
# A host that loads a plugin and runs its main, as an application loads an extension module: the
# plugin is a test client whose main is renamed pluginMain, a C++ function (hence its name here).
cat >"$work/host.c" <<'C'
#include <dlfcn.h>
#include <stdio.h>
int main(int argc, char** argv) {
    void* plugin = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    int (*run)(int, char**) = plugin ? (int (*)(int, char**))dlsym(plugin, "_Z10pluginMainiPPc") : 0;
    if (!run) {
        fprintf(stderr, "%s\n", dlerror());
        return 2;
    }
    return run(argc - 1, argv + 1);
}
C
quietly cc -o "$work/host" "$work/host.c"
# The static archive, named before the flags of pkg-config --static, as the .pc file says.
shared="$(pkg-config --cflags --libs rect-overlay)"
static="$(pkg-config --variable=archive rect-overlay) $(pkg-config --cflags --libs --static rect-overlay)"
plugin="-shared -fPIC -Dmain=pluginMain"
cxx="c++ -std=c++17 $clients/overlay_client.cpp"
# name | how it is built in $work, if not by CMake below | its command | the first word of its
# diagnostics | whether it links the shared library (or the archive, in itself)
table="plain|$cxx $shared -o plain|$work/plain|plain|yes
static|$cxx $static -o static|$work/static|static|no
c|cc -std=c99 -Wall -Wextra -Werror $clients/c_client.c $shared -o c|$work/c|c|yes
plugin|$cxx $plugin $shared -o plugin.so|$work/host $work/plugin.so|host|yes
static-plugin|$cxx $plugin $static -o static-plugin.so|$work/host $work/static-plugin.so|host|no
own-name|$cxx own_name.cpp $shared -o own-name|$work/own-name|its-own-name|yes
static-own-name|$cxx own_name.cpp $static -o static-own-name|$work/static-own-name|its-own-name|no
cmake||$work/client/build/cmake_shared|cmake_shared|yes
cmake-static||$work/client/build/cmake_static|cmake_static|no
python-ctypes||$(command -v python3) $clients/ctypes_client.py librect-overlay.so.1|python3|yes"
rows() {
    echo "$table" | while IFS='|' read -r name build command diagnosed linksShared; do
        "$@"
    done
}
build() {
    [ -z "$build" ] || (cd "$work" && quietly sh -c "$build")
}
rows build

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
add_executable(cmake_shared "$clients/overlay_client.cpp")
target_link_libraries(cmake_shared PRIVATE rect-overlay::rect_overlay)
add_executable(cmake_static "$clients/overlay_client.cpp")
target_link_libraries(cmake_static PRIVATE rect-overlay::rect_overlay_static)
add_executable(gdk_user gdk_user.cpp)
target_include_directories(gdk_user PRIVATE \${GDK_INCLUDE_DIRS})
target_link_libraries(gdk_user PRIVATE \${GDK_LINK_LIBRARIES})
CMAKE
quietly cmake -S "$work/client" -B "$work/client/build" -DCMAKE_PREFIX_PATH="$root/usr"
quietly cmake --build "$work/client/build"
grep -qx "rect-overlay_DIR:PATH=$root/usr/lib/$multiarch/cmake/rect-overlay" \
    "$work/client/build/CMakeCache.txt" || fail "find_package found another rect-overlay"

# Every client runs without a display, which the library reports under the client's name, and
# links the shared library, or holds the archive in itself, as its row says.
export LD_LIBRARY_PATH="$root/usr/lib/$multiarch"
withoutDisplay() {
    # shellcheck disable=SC2086
    err="$(env -u DISPLAY -u WAYLAND_DISPLAY $command 100 50 200 100 </dev/null 2>&1 >/dev/null)" ||
        true
    [ "$err" = "$diagnosed: failed gdk_init_check" ] || fail "$name said: $err"
    binary="${command##* }"
    [ "$name" = python-ctypes ] && return
    needed=no
    readelf -d "$binary" | grep -q 'NEEDED.*\[librect-overlay\.so\.1\]' && needed=yes
    [ "$needed" = "$linksShared" ] || fail "$name: links the shared library: $needed"
}
rows withoutDisplay
for client in "$work/example/move_outline" "$work/client/build/client"; do
    err="$(env -u DISPLAY -u WAYLAND_DISPLAY "$client" 2 2>&1 >/dev/null)" || true
    expected="$(basename "$client"): failed gdk_init_check"
    [ "$err" = "$expected" ] || fail "$client said: $err"
done

# On a headless desktop each shows the outline, moves it, resets it and takes it down, as the
# table of the library's interfaces in the desktop tests checks the build tree's clients.
listed() {
    printf '%s\t%s\n' "$name" "$command"
}
rows listed >"$work/clients"
RECT_OVERLAY_INSTALLED_CLIENTS="$work/clients" quietly "$desktopTests" \
    --gtest_filter='Installed/Interface.*'
grep -q "PASSED.* $(echo "$table" | wc -l) tests" "$work/step.log" ||
    fail "not every client ran on the desktop: $(cat "$work/step.log")"
echo "the packages install with dpkg and their program, man page and library work"
