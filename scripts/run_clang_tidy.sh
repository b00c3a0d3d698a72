#!/usr/bin/env bash
# clang-tidy (.clang-tidy) over the project's own C++ files in a build tree's
# compile_commands.json, two at a time: moc, resource and other generated
# files, and the build trees themselves, are left out.
#   scripts/run_clang_tidy.sh [BUILD_DIR] [FILE_REGEX]
# BUILD_DIR defaults to build-test; FILE_REGEX narrows the files (a regular
# expression on their paths), e.g. 'song/|midi/'.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$root/build-test}
narrow=${2:-}
[ -f "$build/compile_commands.json" ] || { echo "no $build/compile_commands.json: build first" >&2; exit 2; }

# Sources of the tree only: not below a build folder, not generated.
mapfile -t files < <(python3 - "$build/compile_commands.json" "$root" "$narrow" <<'PY'
import json, os, re, sys
commands, root, narrow = sys.argv[1], sys.argv[2], sys.argv[3]
seen = set()
for entry in json.load(open(commands)):
    path = os.path.normpath(os.path.join(entry["directory"], entry["file"]))
    rel = os.path.relpath(path, root)
    if rel.startswith("..") or re.match(r"build[^/]*/", rel) or "/.rcc/" in path or "_autogen/" in path:
        continue
    if re.search(r"(^|/)(moc_|qrc_)", rel) or (narrow and not re.search(narrow, rel)):
        continue
    if rel not in seen:
        seen.add(rel)
        print(path)
PY
)
[ ${#files[@]} -gt 0 ] || { echo "no files to check" >&2; exit 2; }
echo "clang-tidy on ${#files[@]} files"
# The findings decide, not run-clang-tidy's exit status, which differs
# between versions. Headers are checked where the tree's own files include
# them; Qt's and GoogleTest's are not.
log=$(mktemp)
trap 'rm -f "$log"' EXIT
start=$(date +%s)
run-clang-tidy -quiet -j 2 -p "$build" \
    -header-filter "^$root/(app|composer|dialogs|midi|platform|player|settings|shell|song|sound|tools|tests|bench)/" \
    "${files[@]}" 2>&1 | sed 's/\x1b\[[0-9;]*m//g' >"$log" || true
echo "clang-tidy took $(($(date +%s) - start)) s"
if grep -qE '(warning|error): ' "$log"; then
    grep -E -A3 '(warning|error): ' "$log"
    echo "clang-tidy: $(grep -cE '(warning|error): ' "$log") finding(s)"
    exit 1
fi
echo "clang-tidy: no findings"
