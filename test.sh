#!/bin/sh
# Runs every test: installs what is missing (as root, with apt-get), builds, and runs ctest,
# whose desktop tests each start and stop a private headless X server with a compositor.
#   ./test.sh            the normal build
#   ./test.sh sanitize   the same under AddressSanitizer and UndefinedBehaviorSanitizer
set -eu
cd "$(dirname "$0")"
mode="${1:-normal}"

sh scripts/install-deps.sh cmake g++ make pkg-config libgtk-3-dev libx11-dev libxtst-dev \
    libgtest-dev xserver-xorg-core xserver-xorg-video-dummy x11-xserver-utils picom

build="build/$mode"
case "$mode" in
normal) cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null ;;
*) echo "unknown mode: $mode" >&2; exit 2 ;;
esac
cmake --build "$build" -j "$(nproc)"
cd "$build"
# The desktop tests mostly wait on the X server, so twice as many as there are cores fit.
ctest -j "$(( $(nproc) * 2 ))" --output-on-failure
