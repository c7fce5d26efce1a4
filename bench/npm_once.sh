# Sourced by the benchmark scripts. npm_install_once PREFIX STAMP PACKAGE...: installs the npm
# packages into PREFIX unless the file STAMP already lists exactly these (installed before).
npm_install_once() {
    local prefix=$1 stamp=$2
    shift 2
    if [ ! -f "$stamp" ] || [ "$(cat "$stamp")" != "$*" ]; then
        mkdir -p "$prefix" "$(dirname "$stamp")"
        npm install --prefix "$prefix" --no-audit --no-fund --silent "$@"
        echo "$*" >"$stamp"
    fi
}
