#!/usr/bin/env bash
# The data file generator writes the same three files on every run, and the
# build leaves a current set of them beside the flythrough; a folder it
# cannot write into gives one error line and a non-zero status.
set -euo pipefail
build=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
gen=$build/tools/datagen

mkdir "$tmp/a" "$tmp/b"
"$gen" "$tmp/a"
"$gen" "$tmp/b"
for f in porsh.pcx porsh.tab castle.txt; do
    cmp "$tmp/a/$f" "$tmp/b/$f" || { echo "$f differs between two runs"; exit 1; }
    cmp "$tmp/a/$f" "$build/$f" || { echo "$f in the build folder is not current"; exit 1; }
done

status=0
"$gen" "$tmp/missing" >"$tmp/out" 2>"$tmp/err" || status=$?
if [ "$status" -eq 0 ] || [ -s "$tmp/out" ] || [ "$(wc -l <"$tmp/err")" -ne 1 ] ||
   ! grep -q "missing/porsh.pcx" "$tmp/err"; then
    echo "a missing folder: status $status, output:"; cat "$tmp/out" "$tmp/err"; exit 1
fi
echo "datagen: ok"
