#!/bin/sh
# Builds the Debian packages twice, as the README says, from two copies of this checkout in two
# different directories with one SOURCE_DATE_EPOCH, and compares them byte for byte (about a
# minute). With diffoscope installed, it shows where two packages differ.
#   sh bench/reproducible.sh
set -eu
cd "$(dirname "$0")/.."
sh scripts/install-deps.sh cmake g++ make pkg-config dpkg-dev file libgtk-3-dev libx11-dev \
    libxdamage-dev libxfixes-dev wayland-protocols libwayland-dev libwayland-bin
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# The last commit's time, as a Debian build takes its changelog's.
SOURCE_DATE_EPOCH="$(git log -1 --format=%ct)"
export SOURCE_DATE_EPOCH

# The checkout as it stands, edits included.
for copy in one/rect-overlay other/place/src; do
    mkdir -p "$work/$copy"
    git ls-files -z --cached --others --exclude-standard | xargs -0 tar cf - |
        tar xf - -C "$work/$copy"
done
build() {
    (cd "$1" && cmake -S . -B "$2" -DCMAKE_INSTALL_PREFIX=/usr -DBUILD_TESTING=OFF >/dev/null &&
        cmake --build "$2" -j "$(nproc)" >/dev/null && cd "$2" && cpack -G DEB >/dev/null 2>&1)
}
build "$work/one/rect-overlay" build
build "$work/other/place/src" "$work/other/obj"

differ=0
count=0
for package in "$work"/one/rect-overlay/build/*.deb; do
    name="$(basename "$package")"
    count=$((count + 1))
    if cmp -s "$package" "$work/other/obj/$name"; then
        echo "identical: $name"
    else
        differ=1
        echo "differs: $name"
        if command -v diffoscope >/dev/null; then
            diffoscope "$package" "$work/other/obj/$name" || true
        fi
    fi
done
[ "$count" -gt 0 ] || { echo "no packages were built"; exit 1; }
exit "$differ"
