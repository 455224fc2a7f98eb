#!/bin/sh
# What the libraries let a client see, against the public interface of include/rect-overlay as
# written out below: the shared library's dynamic symbols, and the static archive's strong global
# ones (its weak ones are inline code, the standard library's or the class's vtable and typeinfo,
# which the linker merges with a client's copies).
#   check_exports.sh SHARED_LIBRARY STATIC_ARCHIVE
set -eu
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cat >"$work/public" <<'NAMES'
RectOverlay::RectOverlay(Rect const&, Color const&, double, std::function<void ()>)
RectOverlay::resetRect()
RectOverlay::setRect(Rect const&)
RectOverlay::~RectOverlay()
programName
rect_overlay_create
rect_overlay_destroy
rect_overlay_program_name
rect_overlay_reset_rect
rect_overlay_set_program_name
rect_overlay_set_rect
typeinfo for RectOverlay
typeinfo name for RectOverlay
vtable for RectOverlay
NAMES
grep -v "^typeinfo\|^vtable" "$work/public" >"$work/strong"
# Compares the names on standard input, demangled, with the expected ones; it runs at the end
# of a pipeline, so it tells by its status.
compare() {
    c++filt | sed 's/@.*//' | sort -u >"$work/found"
    diff -u "$1" "$work/found" || {
        echo "$2 exports other names than the public interface's"
        return 1
    }
}
status=0
# Absolute symbols (A) are the version nodes.
nm -D --defined-only "$1" | awk '$2 != "A" { print $3 }' | compare "$work/public" "$1" || status=1
# AddressSanitizer adds an __odr_asan indicator for each exported variable, instrumentation that no
# client would define.
nm -g --defined-only "$2" | awk 'NF == 3 && $2 !~ /^[VWvwu]$/ && $3 !~ /^__odr_asan/ { print $3 }' |
    compare "$work/strong" "$2" || status=1
exit "$status"
