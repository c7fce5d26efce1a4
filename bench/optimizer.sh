#!/usr/bin/env bash
# The optimizer benchmark: installs SVGO, the renderer and three corpora (npm) and the third corpus
# (Debian's openclipart-svg), builds the module in Release mode and runs bench/optimizer_bench.py.
# Extra arguments go to the driver (corpus names, --render-every N, --jobs N).
set -euo pipefail
cd "$(dirname "$0")/.."
cache=bench/.cache
mkdir -p "$cache/optimizer"

NPM_PACKAGES=(svgo@4.1.0 @resvg/resvg-js@2.6.2 @mdi/svg@7.4.47 openmoji@17.0.0 @tabler/icons@3.24.0)
stamp="$cache/optimizer/npm-packages.txt"
if [ ! -f "$stamp" ] || [ "$(cat "$stamp")" != "${NPM_PACKAGES[*]}" ]; then
    npm install --prefix "$cache/optimizer" --no-audit --no-fund --silent "${NPM_PACKAGES[@]}"
    echo "${NPM_PACKAGES[*]}" >"$stamp"
fi
if [ ! -d /usr/share/openclipart/svg ]; then
    apt-get update -qq && apt-get install -y -qq openclipart-svg >/dev/null
fi

build="$cache/build"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARNEL_BUILD_MODULE=ON \
    -DTARNEL_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target _tarnel >/dev/null

PYTHONPATH="$build:python" python3 bench/optimizer_bench.py --cache "$cache" "$@"
