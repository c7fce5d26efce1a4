#!/usr/bin/env bash
# Renders the results of fit_viewbox_svg over @mdi/svg, OpenMoji and flag-icons with resvg and
# counts the documents whose ink leaves the fitted viewBox (bench/fit_render.py). Installs the
# packages into the git-ignored bench/.cache/fit and builds the module in Release mode.
# Extra arguments go to the driver (corpus names, --jobs N, more --build DIR columns).
set -euo pipefail
cd "$(dirname "$0")/.."
cache=bench/.cache
mkdir -p "$cache/fit"

NPM_PACKAGES=(@resvg/resvg-js@2.6.2 @mdi/svg@7.4.47 openmoji@17.0.0 flag-icons@7.5.0)
source bench/npm_once.sh
npm_install_once "$cache/fit" "$cache/fit/npm-packages.txt" "${NPM_PACKAGES[@]}"

build="$cache/build"
source bench/module_build.sh
release_module . "$build"

python3 bench/fit_render.py --cache "$cache" "$@" --build "$build"
