#!/usr/bin/env bash
# Every C++ file of the tree as clang-format (.clang-format) writes it.
#   scripts/check_format.sh          lists the files that drift, fails if any
#   scripts/check_format.sh --fix    rewrites them in place
# The files are the ones git tracks, or, outside a git checkout, the ones
# found below the source folders; build trees and generated files are never
# among them.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
clang_format=${CLANG_FORMAT:-clang-format}

# Another major version of clang-format writes some lines differently, so
# every file would seem to drift (or to be right when it is not): the tree is
# formatted by Debian 12's, version 14.
expected_major=14
version=$("$clang_format" --version 2>/dev/null) || {
    echo "cannot run $clang_format: clang-format $expected_major is needed" >&2
    exit 1
}
major=$(sed -nE 's/.*version ([0-9]+)\..*/\1/p' <<<"$version" | head -n 1)
if [ "$major" != "$expected_major" ]; then
    echo "$clang_format is version ${major:-unknown} (\"$version\"); the tree is formatted" \
        "by clang-format $expected_major: install it (Debian: clang-format-$expected_major)" \
        "and point CLANG_FORMAT at it" >&2
    exit 1
fi

if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    mapfile -t files < <(git ls-files -- '*.cpp' '*.h' '*.hpp')
else
    mapfile -t files < <(find app bench composer dialogs midi platform player settings shell song sound \
        tests tools -name '*.cpp' -o -name '*.h' -o -name '*.hpp' | sort)
fi

if [ "${1:-}" = --fix ]; then
    "$clang_format" -i "${files[@]}"
    exit 0
fi
drift=()
for f in "${files[@]}"; do
    "$clang_format" --dry-run -Werror "$f" >/dev/null 2>&1 || drift+=("$f")
done
if [ ${#drift[@]} -gt 0 ]; then
    printf 'not as clang-format writes it: %s\n' "${drift[@]}"
    echo "${#drift[@]} of ${#files[@]} files drift; scripts/check_format.sh --fix rewrites them"
    exit 1
fi
echo "all ${#files[@]} C++ files as clang-format writes them"
