#!/bin/sh
# Builds a release and measures what failing displays do: how often an X server killed 0-200 ms
# after start ends the host, for a program that embeds the overlay and for rect-overlay itself
# (RUNS each, default 50), and how long SIGQUIT takes on a display that never answers (a few
# minutes).
set -eu
cd "$(dirname "$0")/.."
sh scripts/install-deps.sh cmake g++ make pkg-config libgtk-3-dev libx11-dev libxtst-dev \
    libgtk-layer-shell-dev libwayland-dev libwayland-bin libgtest-dev xserver-xorg-core \
    xserver-xorg-video-dummy x11-xserver-utils picom libgl1-mesa-dri
cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/bench -j "$(nproc)" --target rect-overlay-faults >/dev/null
build/bench/rect-overlay-faults "${RUNS:-50}"
