#!/usr/bin/env bash
# Thread scaling: throughput of the long-running functions from 1, 2, 4 and 8 Python threads on
# the shared corpora and the project's test data (bench/threads.py). Builds the module in
# Release mode in the git-ignored bench/.cache/threads-build, with bench/threads_core, which times
# the optimizer and the sanitizer alone beside their rows. Extra arguments go to threads.py
# (case names, --seconds N, --corpora DIR, --limit N).
set -euo pipefail
cd "$(dirname "$0")/.."
build=bench/.cache/threads-build
source bench/module_build.sh
release_module . "$build" -DPython_EXECUTABLE="$(command -v python3)"
cmake --build "$build" --target threads_core >/dev/null
PYTHONPATH="$build:python" python3 bench/threads.py --core "$build/threads_core" "$@"
