# Sourced by the benchmark scripts. release_module SOURCE BUILD [CMAKE_ARG...]: configures a
# Release build of the tree at SOURCE in BUILD (module on, tests off, the extra arguments added)
# and builds the module there.
release_module() {
    local source=$1 build=$2
    shift 2
    cmake -S "$source" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARNEL_BUILD_MODULE=ON \
        -DTARNEL_BUILD_TESTS=OFF "$@" >/dev/null
    cmake --build "$build" --target _tarnel >/dev/null
}
