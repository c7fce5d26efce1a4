#!/usr/bin/env bash
# Raster tracing throughput against vtracer, potrace and OpenCV on the same PNG files.
# Installs everything it needs into the git-ignored bench/.cache/ (never run by CI):
#   - the icon set @mdi/svg (npm), rendered at 256 px by rsvg-convert (Debian librsvg2-bin);
#   - potrace (Debian), run on the same images as PBM;
#   - a virtualenv with vtracer 0.6.x, opencv-python-headless and scikit-image (whose sample
#     photographs are written out as PNG), numpy.
# Extra arguments go to trace_bench.py (--seconds N, --icons N). With "large" first, runs
# trace_large.py instead: images of 1 to 67 Mpx against potrace and OpenCV, with peak memory
# (--seconds N, --sizes 1024,2048, --icons for the icon row, --no-memory).
set -euo pipefail
cd "$(dirname "$0")/.."
cache=bench/.cache
mkdir -p "$cache"

missing=()
command -v potrace >/dev/null || missing+=(potrace)
command -v rsvg-convert >/dev/null || missing+=(librsvg2-bin)
if [ ${#missing[@]} -gt 0 ]; then
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
fi

if [ ! -d "$cache/node_modules/@mdi/svg/svg" ]; then
    npm install --prefix "$cache" --no-audit --no-fund --silent @mdi/svg@7.4.47
fi

source bench/trace_venv.sh
venv=$(trace_venv "$cache")

build="$cache/build"
source bench/module_build.sh
release_module . "$build" -DPython_EXECUTABLE="$venv/bin/python"

script=bench/trace_bench.py
if [ "${1:-}" = large ]; then
    script=bench/trace_large.py
    shift
fi
PYTHONPATH="$build:python" "$venv/bin/python" "$script" --cache "$cache" "$@"
