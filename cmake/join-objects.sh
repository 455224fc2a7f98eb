#!/bin/sh
# Joins object files into one relocatable object and makes its strong hidden symbols local:
#   join-objects.sh LD READELF OBJCOPY OUTPUT OBJECT...
# What a static client can then see of it is the exported interface alone, as with the shared
# library. Weak hidden symbols stay global, so that the linker still merges their copies.
set -eu
ld="$1" readelf="$2" objcopy="$3" output="$4"
shift 4
"$ld" -r -o "$output.tmp" "$@"
"$readelf" -sW "$output.tmp" |
    awk '$5 == "GLOBAL" && $6 == "HIDDEN" && $7 != "UND" { print $8 }' >"$output.hidden"
"$objcopy" --localize-symbols="$output.hidden" "$output.tmp" "$output"
rm -f "$output.tmp" "$output.hidden"
