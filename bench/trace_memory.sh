#!/usr/bin/env bash
# Peak memory of raster tracing per pixel for square, one-pixel-wide and one-pixel-tall images of
# 2^20 and 2^24 pixels (bench/trace_memory.py). Builds the working tree in Release mode into the
# git-ignored bench/.cache/build; with --before REV also builds that git revision (once, into
# bench/.cache/rev-REV) and prints it in a column before the working tree's.
# Each call runs in its own interpreter under an address-space limit (--limit-mb, 3072 MB by
# default), one at a time.
set -euo pipefail
cd "$(dirname "$0")/.."
cache=bench/.cache
mkdir -p "$cache"
source bench/module_build.sh

builds=()
args=()
while [ $# -gt 0 ]; do
    case "$1" in
        --before)
            rev="$(git rev-parse --short "$2")"
            dir="$cache/rev-$rev"
            if [ ! -f "$dir/build/build.ninja" ]; then
                rm -rf "$dir" && mkdir -p "$dir/src"
                git archive "$rev" | tar -x -C "$dir/src"
            fi
            release_module "$dir/src" "$dir/build"
            builds+=(--build "$dir/build")
            shift 2
            ;;
        *)
            args+=("$1")
            shift
            ;;
    esac
done

build="$cache/build"
release_module . "$build"

python3 bench/trace_memory.py --cache "$cache" "${builds[@]}" --build "$build" "${args[@]}"
