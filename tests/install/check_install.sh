#!/bin/sh
# Installs the build into a fresh prefix and builds a client against it twice: with the
# pkg-config flags alone, and with find_package. The client then runs without a display, which
# it reports under its own name before it ends.
set -eu
build="$1"
source="$(cd "$2" && pwd)"
# A library built with sanitizers needs clients built with them too.
flags="${3:-}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null

for file in bin/rect-overlay include/rect-overlay/rect_overlay.h include/rect-overlay/rect.h \
    lib/librect-overlay.a lib/pkgconfig/rect-overlay.pc lib/cmake/rect-overlay/rect-overlay-config.cmake \
    share/man/man1/rect-overlay.1; do
    [ -e "$prefix/$file" ] || { echo "not installed: $file"; exit 1; }
done

export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
# The header needs the standard library alone: the client compiles with the install prefix as its
# only include path, then links with the library's private dependencies too.
# shellcheck disable=SC2086
c++ $flags -std=c++17 -I"$prefix/include" -c -o "$work/move_outline.o" \
    "$source/examples/move_outline.cpp"
# shellcheck disable=SC2046
# shellcheck disable=SC2086
c++ $flags -o "$work/move_outline" "$work/move_outline.o" \
    $(pkg-config --libs --static rect-overlay) -lpthread

mkdir "$work/client"
cat >"$work/client/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.16)
project(client CXX)
find_package(rect-overlay REQUIRED)
add_executable(client "$source/examples/move_outline.cpp")
target_link_libraries(client PRIVATE rect-overlay::rect_overlay)
CMAKE
cmake -S "$work/client" -B "$work/client/build" -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" >"$work/client.log" 2>&1 || { cat "$work/client.log"; exit 1; }
cmake --build "$work/client/build" >/dev/null

for client in "$work/move_outline" "$work/client/build/client"; do
    err="$(env -u DISPLAY -u WAYLAND_DISPLAY "$client" 2 2>&1 >/dev/null)"
    expected="$(basename "$client"): failed gdk_init_check"
    [ "$err" = "$expected" ] || { echo "$client said: $err"; exit 1; }
done
echo "installed package builds, links and runs a client"
