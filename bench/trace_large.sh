#!/usr/bin/env bash
# Tracing large images (1 to 67 Mpx) against potrace and OpenCV (bench/trace_large.py).
# Installs potrace (Debian) if missing and the peers' virtualenv into the git-ignored
# bench/.cache/ (never run by CI), builds the module in Release mode and runs the benchmark.
# Extra arguments go to trace_large.py (--seconds N, --sizes 1024,2048, --icons, --no-memory).
set -euo pipefail
cd "$(dirname "$0")/.."
cache=bench/.cache
mkdir -p "$cache"
if ! command -v potrace >/dev/null; then
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq potrace
fi
source bench/trace_venv.sh
venv=$(trace_venv "$cache")
build="$cache/build"
source bench/module_build.sh
release_module . "$build" -DPython_EXECUTABLE="$venv/bin/python"
PYTHONPATH="$build:python" "$venv/bin/python" bench/trace_large.py --cache "$cache" "$@"
