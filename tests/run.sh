#!/usr/bin/env bash
# Runs every test: the C++ unit tests through ctest, then the Python tests against the installed
# package. With TARNEL_SANITIZE=1 it builds the core and the module with AddressSanitizer and
# UndefinedBehaviorSanitizer instead and runs both suites against that build.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)

if [ "${TARNEL_SANITIZE:-0}" = 1 ]; then
    build=build/asan
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARNEL_SANITIZE=ON \
        -DTARNEL_BUILD_TESTS=ON >/dev/null
    cmake --build "$build" -j "$jobs"
    export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
    export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
    ctest --test-dir "$build" --output-on-failure -j "$jobs"
    # The interpreter is not instrumented: preload the sanitizer runtimes for the module.
    preload="$(g++ -print-file-name=libasan.so) $(g++ -print-file-name=libubsan.so)"
    LD_PRELOAD="$preload" PYTHONPATH="$build:python" python3 -m pytest -q -p no:cacheprovider tests
    exit 0
fi

python3 -m pip install --quiet --disable-pip-version-check "scikit-build-core>=0.8" pytest
build=build/tests
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARNEL_BUILD_TESTS=ON \
    -DTARNEL_BUILD_MODULE=OFF >/dev/null
cmake --build "$build" -j "$jobs"
ctest --test-dir "$build" --output-on-failure -j "$jobs"
python3 -m pip install --quiet --no-build-isolation .
python3 -m pytest -q tests
