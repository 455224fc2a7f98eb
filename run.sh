#!/bin/sh
# Builds rect-overlay and shows it at work. Installs what is missing first (as root, with
# apt-get).
#   ./run.sh [-p <left>x<top> -s <width>x<height>]
# Where a display is reachable, the program runs there until SIGQUIT or Ctrl-C (by default on
# 400x300 pixels at 100,100). Without one, a private headless desktop is started, the region
# (by default one on its second monitor) is outlined, a screenshot is saved as
# rect-overlay-demo.png, and everything is stopped again.
set -eu
cd "$(dirname "$0")"
sh scripts/install-deps.sh cmake g++ make pkg-config libgtk-3-dev libx11-dev libxtst-dev \
    wayland-protocols libwayland-dev libwayland-bin libgtest-dev x11-utils
build=build/run

if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
    cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
    cmake --build "$build" -j "$(nproc)" --target rect-overlay >/dev/null
    [ $# -gt 0 ] || set -- -p 100x100 -s 400x300
    echo "outlining $*; stop with Ctrl-C or: kill -QUIT <pid>"
    exec "$build/rect-overlay" "$@"
fi

sh scripts/install-deps.sh xserver-xorg-core xserver-xorg-video-dummy x11-xserver-utils picom
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "$(nproc)" --target rect-overlay-demo >/dev/null
exec "$build/rect-overlay-demo" "$PWD/rect-overlay-demo.png" "$@"
