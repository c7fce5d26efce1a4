#!/usr/bin/env bash
# Builds the module in Release mode (as bench/run.sh does) and prints the peak memory of the
# path functions per input byte on 10 MB inputs. Arguments go to memory.py (function names).
set -euo pipefail
cd "$(dirname "$0")/.."
build=bench/.cache/build
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARNEL_BUILD_MODULE=ON \
    -DTARNEL_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target _tarnel >/dev/null
PYTHONPATH="$build:python" python3 bench/memory.py "$@"
