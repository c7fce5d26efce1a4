#!/usr/bin/env bash
# The render check: installs the renderer (npm), the fonts and Open Clip Art (Debian), builds the
# module in Release mode and runs bench/render_check.py. Extra arguments go to the driver
# (corpus names, --every N, --jobs N, --suite DIR).
set -euo pipefail
cd "$(dirname "$0")/.."
cache=bench/.cache
mkdir -p "$cache/optimizer"

# The renderer goes where bench/peer_svgo_default.js loads it from, beside the optimizer
# benchmark's packages.
NPM_PACKAGES=(@resvg/resvg-js@2.6.2)
source bench/npm_once.sh
npm_install_once "$cache/optimizer" "$cache/optimizer/render-packages.txt" "${NPM_PACKAGES[@]}"
DEBIAN_PACKAGES=(fonts-dejavu fonts-liberation2 openclipart-svg)
missing=()
for p in "${DEBIAN_PACKAGES[@]}"; do
    dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    sudo=()
    [ "$(id -u)" = 0 ] || sudo=(sudo)
    "${sudo[@]}" apt-get update -qq
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
fi

build="$cache/build"
source bench/module_build.sh
release_module . "$build"

PYTHONPATH="$build:python:bench" python3 bench/render_check.py --cache "$cache" "$@"
