#!/bin/sh
# What the libraries let a client see, against the public interface of include/rect-overlay as
# written out below: the shared library's dynamic symbols, and the static archive's strong global
# ones (its weak ones are inline code, the standard library's or the class's vtable and typeinfo,
# which the linker merges with a client's copies). And what the shared library brings into a
# process that loads it: no GDK, GTK, X or XCB library, which only its X11 module links, and that
# module's one entry point as its only dynamic symbol.
#   check_exports.sh SHARED_LIBRARY STATIC_ARCHIVE X11_MODULE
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
        echo "$2 exports other names than ${3:-the public interface's}"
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
# The module's entry point, the one name the library looks up in it.
echo rectOverlayStartX11Surface >"$work/entry"
nm -D --defined-only "$3" | awk '$2 != "A" { print $3 }' | compare "$work/entry" "$3" "its entry point" ||
    status=1
# The shared library's own DT_NEEDED entries (cairo's own need X11 and XCB, as for any client of
# cairo).
readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p' >"$work/needed"
if grep -E '^lib(gdk|gtk|X|xcb)' "$work/needed"; then
    echo "$1 links the libraries above, which only its X11 module may"
    status=1
fi
exit "$status"
