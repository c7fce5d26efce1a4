#!/usr/bin/env bash
# The module built by the system compiler (as the other benchmarks build it) against the release
# wheel's (tools/build_wheel.sh), timed on the tarnel side of the path text, optimizer and tracing
# benchmarks by bench/builds.py. Installs the icon set (npm), rsvg-convert (Debian) and the
# tracing benchmark's virtual environment into the git-ignored bench/.cache/ when missing.
# Extra arguments go to the driver (--rounds N, --seconds N, --icons N, --resvg-suite DIR).
set -euo pipefail
cd "$(dirname "$0")/.."
cache=bench/.cache/builds
mkdir -p "$cache"

source bench/npm_once.sh
npm_install_once "$cache" "$cache/npm-packages.txt" @mdi/svg@7.4.47
if ! command -v rsvg-convert >/dev/null; then
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq librsvg2-bin
fi
source bench/trace_venv.sh
venv=$(trace_venv bench/.cache)

source bench/module_build.sh
CMAKE_BUILD_PARALLEL_LEVEL=${JOBS:-4} release_module . "$cache/gcc"
wheel=$(bash tools/build_wheel.sh "$cache/dist" | tail -n 1)
rm -rf "$cache/zig"
"$venv/bin/python" -m zipfile -e "$wheel" "$cache/zig"

"$venv/bin/python" bench/builds.py --cache "$cache" gcc="$cache/gcc:python" zig="$cache/zig" "$@"
