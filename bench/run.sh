#!/bin/sh
# Builds a release and prints the benchmark tables (about six minutes).
set -eu
cd "$(dirname "$0")/.."
sh scripts/install-deps.sh cmake g++ make pkg-config libgtk-3-dev libx11-dev libxdamage-dev \
    libxfixes-dev libxtst-dev wayland-protocols libwayland-dev libwayland-bin libgtest-dev \
    xserver-xorg-core \
    xserver-xorg-video-dummy x11-xserver-utils picom xcompmgr libgl1-mesa-dri dbus-daemon \
    openbox xfwm4 marco mate-settings-daemon-common i3-wm mutter sway swaybg grim xwayland
cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/bench -j "$(nproc)" --target rect-overlay-bench >/dev/null
build/bench/rect-overlay-bench
