#!/usr/bin/env bash
# Checks that every C++ file of the tree is laid out as .clang-format says, so that a change's
# diff holds only what it changes. New files count as soon as they exist (those git ignores
# aside), so a file is checked before it is first committed. With --fix it rewrites the files that differ instead.
# CLANG_FORMAT names the formatter (default clang-format-14, the version CI installs: another
# version may lay some lines out otherwise).
set -euo pipefail
cd "$(dirname "$0")/.."
formatter=${CLANG_FORMAT:-clang-format-14}
if ! command -v "$formatter" >/dev/null 2>&1; then
    echo "tools/check_format.sh: $formatter not found (apt-get install clang-format-14)" >&2
    exit 2
fi
mode=(--dry-run --Werror)
if [ "${1:-}" = --fix ]; then
    mode=(-i)
fi
git ls-files -z --cached --others --exclude-standard '*.cpp' '*.hpp' '*.h' '*.cc' |
    xargs -0 -r -n 16 -P "$(nproc 2>/dev/null || echo 2)" "$formatter" --style=file "${mode[@]}"
