#!/usr/bin/env bash
# The optimizer benchmark: installs SVGO, the renderer and seven corpora (npm) and one more
# (Debian's openclipart-svg), builds the module in Release mode and runs bench/optimizer_bench.py.
# Extra arguments go to the driver (corpus names, --render-every N, --jobs N).
set -euo pipefail
cd "$(dirname "$0")/.."
cache=bench/.cache
mkdir -p "$cache/optimizer"

NPM_PACKAGES=(svgo@4.1.0 @resvg/resvg-js@2.6.2 @mdi/svg@7.4.47 openmoji@17.0.0 @tabler/icons@3.24.0
              simple-icons@16.37.0 @twemoji/svg@15.0.0 flag-icons@7.5.0 bootstrap-icons@1.13.2)
source bench/npm_once.sh
npm_install_once "$cache/optimizer" "$cache/optimizer/npm-packages.txt" "${NPM_PACKAGES[@]}"
# Open Clip Art, and the fonts the renderer draws text with. The resvg test suite is read in
# place from ../shared/corpora (or --resvg-suite DIR).
if [ ! -d /usr/share/openclipart/svg ] || [ ! -d /usr/share/fonts/truetype/dejavu ] ||
    [ ! -d /usr/share/fonts/truetype/liberation2 ]; then
    apt-get update -qq
    apt-get install -y -qq openclipart-svg fonts-dejavu fonts-liberation2 >/dev/null
fi

build="$cache/build"
source bench/module_build.sh
release_module . "$build"

PYTHONPATH="$build:python" python3 bench/optimizer_bench.py --cache "$cache" "$@"
