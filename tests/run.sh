#!/usr/bin/env bash
# Runs every test: the C++ unit tests through ctest, then the Python tests against the installed
# package, both from one build of the core. With TARNEL_SANITIZE=1 it builds the core and the module with AddressSanitizer and
# UndefinedBehaviorSanitizer instead and runs both suites against that build (without the browser
# test, which adds nothing there but time); with TARNEL_SANITIZE=thread it builds the module with
# ThreadSanitizer and runs the tests that use threads against it.
#
# On a new machine it first installs what it lacks: the system packages below through apt-get (as
# root, or through sudo without a password), and the Python packages through pip into the active
# interpreter.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)

# The compiler, CMake (3.25 or later), Ninja, GoogleTest and the expat and zlib headers; Chromium
# for the sanitizer's browser test.
packages=(g++ cmake ninja-build pkg-config libgtest-dev zlib1g-dev libexpat1-dev chromium)
install_missing_packages() {
    if ! command -v dpkg >/dev/null 2>&1; then
        echo "tests/run.sh: not a Debian-like system; make sure these are installed:" \
            "${packages[*]}" >&2
        return 0
    fi
    local missing=() p
    for p in "${packages[@]}"; do
        dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local sudo=()
    if [ "$(id -u)" != 0 ]; then
        if command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
            sudo=(sudo)
        else
            echo "tests/run.sh: missing packages ${missing[*]}; install them as root:" \
                "apt-get install ${missing[*]}" >&2
            exit 1
        fi
    fi
    echo "tests/run.sh: installing ${missing[*]}" >&2
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
}
install_missing_packages
python3 -m pip install --quiet --disable-pip-version-check "scikit-build-core>=0.8" pytest numpy mypy

# A preloaded sanitizer runtime must reach the interpreter itself, not a wrapper script in front
# of it (pyenv's shim is a bash script, and the thread sanitizer crashes bash), so the sanitizer
# runs start the interpreter by its real path.
python=$(python3 -c 'import sys; print(sys.executable)')
# The thread sanitizer's memory layout assumes at most 28 random address bits; kernels set to more
# make it stop with "unexpected memory mapping", so those runs go without address randomization.
no_aslr=()
if [ "$(cat /proc/sys/vm/mmap_rnd_bits 2>/dev/null || echo 28)" -gt 28 ]; then
    no_aslr=(setarch "$(uname -m)" -R)
fi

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
    PYTHONPATH="$build:python" "${no_aslr[@]}" env LD_PRELOAD="$preload" \
        "$python" -m pytest -q -p no:cacheprovider tests
    exit 0
fi

if [ "${TARNEL_SANITIZE:-0}" = thread ]; then
    # ThreadSanitizer: the module alone, and only the tests that call it from many threads at
    # once. Everything else runs on one thread, where it finds nothing, some sixty times slower.
    build=build/tsan
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARNEL_TSAN=ON >/dev/null
    cmake --build "$build" -j "$jobs"
    export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
    PYTHONPATH="$build:python" "${no_aslr[@]}" env LD_PRELOAD="$(g++ -print-file-name=libtsan.so)" \
        "$python" -m pytest -q -p no:cacheprovider tests/test_threads.py
    exit 0
fi

# The core is compiled once: installing the package builds it in build/suite with the C++ unit
# tests beside the module, and ctest runs them from there.
build=build/suite
python3 -m pip install --quiet --no-build-isolation --config-settings=build-dir="$build" \
    --config-settings=cmake.define.TARNEL_BUILD_TESTS=ON \
    --config-settings=cmake.define.TARNEL_BUILD_MODULE=ON .
ctest --test-dir "$build" --output-on-failure -j "$jobs"
# The browser test fails rather than skips when Chromium is missing here.
TARNEL_REQUIRE_BROWSER=1 python3 -m pytest -q tests
