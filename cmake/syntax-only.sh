#!/bin/sh
# Compiler launcher of the standalone-include check: runs the compile command with -fsyntax-only (every error is
# still reported, no code is made) and then touches the object file it names, so the build sees it as done.
set -e
"$@" -fsyntax-only
out=
previous=
for argument in "$@"; do
    if [ "$previous" = "-o" ]; then
        out=$argument
    fi
    previous=$argument
done
if [ -n "$out" ]; then
    mkdir -p "$(dirname "$out")"
    : >"$out"
fi
