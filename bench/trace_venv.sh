# Sourced by the benchmark scripts. trace_venv CACHE: makes CACHE/venv, a virtual environment with
# the tracing peers (vtracer, OpenCV), scikit-image (whose sample photographs the tracing
# benchmark writes out as PNG) and numpy, unless it has exactly these already; prints its path.
trace_venv() {
    local venv=$1/venv
    local packages=("vtracer>=0.6,<0.7" opencv-python-headless scikit-image numpy)
    local stamp="$venv/bench-packages.txt"
    if [ ! -f "$stamp" ] || [ "$(cat "$stamp")" != "${packages[*]}" ]; then
        python3 -m venv "$venv"
        "$venv/bin/pip" install --quiet --disable-pip-version-check "${packages[@]}"
        echo "${packages[*]}" >"$stamp"
    fi
    echo "$venv"
}
