#!/bin/sh
# Runs every test: installs what is missing (as root, with apt-get), builds, and runs ctest,
# whose desktop tests each start and stop a private headless X server with a compositor.
#   ./test.sh            all of the modes below, in turn
#   ./test.sh normal     the normal build
#   ./test.sh sanitize   the same under AddressSanitizer and UndefinedBehaviorSanitizer
#   ./test.sh thread     the tests that drive the overlay from many threads, under ThreadSanitizer
#   ./test.sh fuzz       the option reader under libFuzzer, for FUZZ_SECONDS (default 60)
set -eu
cd "$(dirname "$0")"
mode="${1:-all}"

if [ "$mode" = all ]; then
    for each in normal sanitize thread fuzz; do sh "$0" "$each"; done
    exit 0
fi

sh scripts/install-deps.sh cmake g++ make pkg-config libgtk-3-dev libgtk-3-bin libx11-dev \
    libxdamage-dev libxfixes-dev libxtst-dev libgtest-dev xserver-xorg-core \
    xserver-xorg-video-dummy x11-xserver-utils \
    x11-utils picom xcompmgr libgl1-mesa-dri valgrind man-db wayland-protocols \
    libwayland-dev libwayland-bin sway swaybg grim weston kwin-wayland xwayland dbus-daemon \
    openbox xfwm4 marco mate-settings-daemon-common i3-wm mutter kwin-x11 compiz \
    libkf5screen-bin dpkg-dev lintian mandoc python3 file
# Packages just installed leave fontconfig's caches out of date, and every program that loads
# fonts then scans the font folders itself as it starts, the window managers too.
fc-cache >/dev/null 2>&1 || true

build="build/$mode"
jobs="$(nproc)"
# The desktop tests mostly wait on the X server, so twice as many as there are cores fit.
parallel="$((jobs * 2))"
filter=""
case "$mode" in
normal)
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    ;;
sanitize)
    # The demo and the benchmarks are built once, in the normal mode.
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRECT_OVERLAY_BENCH=OFF \
        -DRECT_OVERLAY_SANITIZE=address,undefined >/dev/null
    # Leak reports cover the project's own allocations; see the suppressions file.
    export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"
    export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
    export LSAN_OPTIONS="suppressions=$PWD/tests/sanitize/lsan.supp:print_suppressions=0"
    ;;
thread)
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRECT_OVERLAY_BENCH=OFF \
        -DRECT_OVERLAY_SANITIZE=thread >/dev/null
    export TSAN_OPTIONS="halt_on_error=1:suppressions=$PWD/tests/sanitize/tsan.supp"
    filter="Update|Table/Quit|^Core\\.|Table/Loss\\."
    ;;
fuzz)
    exec sh tests/fuzz/run.sh "${FUZZ_SECONDS:-60}"
    ;;
*)
    echo "unknown mode: $mode" >&2
    exit 2
    ;;
esac
cmake --build "$build" -j "$jobs"
cd "$build"
ctest -j "$parallel" --output-on-failure ${filter:+-R "$filter"}
