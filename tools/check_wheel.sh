#!/usr/bin/env bash
# Builds the release wheel (tools/build_wheel.sh) and installs it into a fresh virtual
# environment of every CPython from 3.11 on that this machine has (pyenv's and the system's),
# then runs tools/wheel_smoke.py there with nothing but the environment's own bin on the path,
# so no compiler or build tool can take part. Fails unless at least one interpreter was tested.
#   bash tools/check_wheel.sh
set -euo pipefail
cd "$(dirname "$0")/.."
wheel=$(bash tools/build_wheel.sh | tail -n 1)
wheel=$(readlink -f "$wheel")

work=$(mktemp -d "${TMPDIR:-/tmp}/tarnel-wheel-check.XXXXXX")
trap 'rm -rf "$work"' EXIT
cp tools/wheel_smoke.py "$work/"

seen=" "
tested=()
for python in "${PYENV_ROOT:-$HOME/.pyenv}"/versions/*/bin/python3 /usr/bin/python3 \
    /usr/bin/python3.[0-9]* /usr/local/bin/python3 /usr/local/bin/python3.[0-9]*; do
    [[ -x "$python" && "$(basename "$python")" =~ ^python3(\.[0-9]+)?$ ]] || continue
    real=$(readlink -f "$python")
    [[ "$seen" == *" $real "* ]] && continue
    seen+="$real "
    "$python" -c 'import sys; sys.exit(sys.implementation.name != "cpython"
                                       or sys.version_info < (3, 11))' 2>/dev/null || continue
    version=$("$python" -c 'import platform; print(platform.python_version())')
    env="$work/env-${#tested[@]}"
    if ! "$python" -m venv "$env" >/dev/null 2>&1; then
        echo "check_wheel.sh: skipped $python ($version): it cannot make a virtual environment" >&2
        continue
    fi
    echo "check_wheel.sh: Python $version ($python)"
    (
        cd "$work"
        env -i PATH="$env/bin" HOME="$work" "$env/bin/python" -m pip install --quiet \
            --disable-pip-version-check --no-index --only-binary=:all: "$wheel"
        env -i PATH="$env/bin" HOME="$work" "$env/bin/python" wheel_smoke.py
    )
    tested+=("$version")
done
if [ ${#tested[@]} -eq 0 ]; then
    echo "check_wheel.sh: no CPython 3.11 or later with venv found to test the wheel on" >&2
    exit 1
fi
echo "check_wheel.sh: $(basename "$wheel") ($(stat -c %s "$wheel") bytes) works on Python ${tested[*]}"
