#!/usr/bin/env bash
# Centerline benchmarks: speed of the whole road beside scikit-image's thinning on the same
# rasters, and the quality of reconstructed strokes on two stroke-icon sets (Tabler, Lucide).
# Installs its peers itself into the git-ignored bench/.cache/ (npm packages: the icon sets and
# the resvg renderer; a Python venv with scikit-image). Never run in CI.
# Arguments go to bench_center.py: `speed`, `quality` (both when none), `sweep` (traced rings
# and strokes), `fixtures` (writes the traced test fixtures), `--seconds N`, `--limit N` (icons
# per set), `--sets tabler,lucide`, `--rounds N` (timing rounds of quality), `--cpu-time`
# (quality timed by processor time, for a crowded machine), `--verbose` (sweep: every miss).
set -euo pipefail
cd "$(dirname "$0")/.."
cache=bench/.cache
mkdir -p "$cache"

NPM_PACKAGES=(@mdi/svg@7.4.47 @tabler/icons@3.24.0 lucide-static@1.62.0 @resvg/resvg-js@2.6.2)
source bench/npm_once.sh
npm_install_once "$cache/center-npm" "$cache/npm-center-packages.txt" "${NPM_PACKAGES[@]}"

venv="$cache/venv-center"
if [ ! -x "$venv/bin/python" ]; then
    python3 -m venv "$venv"
fi
"$venv/bin/pip" install --quiet --disable-pip-version-check scikit-image==0.26.0

build="$cache/build"
source bench/module_build.sh
release_module . "$build"
cmake --build "$build" --target center_masks >/dev/null

PYTHONPATH="$build:python" "$venv/bin/python" bench/bench_center.py --cache "$cache" "$@"
