#!/usr/bin/env bash
# Builds the module in Release mode, fetches the icon set and the peer libraries into the
# git-ignored bench/.cache/, and runs every benchmark case side by side.
# Extra arguments go to bench.py (case names to run only those, --seconds N per measurement);
# `bash bench/run.sh svg [corpus...] [--seconds N]` runs the whole-document benchmark
# (bench_svg.py) instead, which also needs Debian's openclipart-svg (installed here through
# apt-get when missing, as root or through sudo).
set -euo pipefail
cd "$(dirname "$0")/.."
cache=bench/.cache
mkdir -p "$cache"

# Peer packages for the node side; add a package here when a case needs a new peer.
NPM_PACKAGES=(@mdi/svg@7.4.47 svgpath@2.6.0 svg-path-properties@2.1.0 paper@0.12.20 jsdom@24.1.3
              flag-icons@7.5.0 @twemoji/svg@15.0.0 svgo@4.1.0)
source bench/npm_once.sh
npm_install_once "$cache" "$cache/npm-packages.txt" "${NPM_PACKAGES[@]}"

build="$cache/build"
source bench/module_build.sh
release_module . "$build"

if [ "${1:-}" = svg ]; then
    shift
    if ! dpkg -s openclipart-svg >/dev/null 2>&1; then
        sudo=()
        [ "$(id -u)" = 0 ] || sudo=(sudo)
        "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq openclipart-svg
    fi
    PYTHONPATH="$build:python" python3 bench/bench_svg.py --cache "$cache" "$@"
    exit 0
fi

PYTHONPATH="$build:python" python3 bench/bench.py --cache "$cache" "$@"
