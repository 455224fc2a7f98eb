#!/bin/sh
# Renders the man page as man would and fails on any warning from groff or man, then on any
# message from mandoc's stricter lint.
set -eu
warnings="$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$1" 2>&1 >/dev/null)"
[ -z "$warnings" ] || { echo "$warnings"; exit 1; }
lint="$(mandoc -Tlint "$1" 2>&1)" || { echo "$lint"; exit 1; }
[ -z "$lint" ] || { echo "$lint"; exit 1; }
