#!/usr/bin/env bash
# Builds the module in Release mode (as bench/run.sh does) and prints the peak memory of the
# path functions per input byte on 10 MB inputs. Arguments go to memory.py (function names).
set -euo pipefail
cd "$(dirname "$0")/.."
build=bench/.cache/build
source bench/module_build.sh
release_module . "$build"
PYTHONPATH="$build:python" python3 bench/memory.py "$@"
