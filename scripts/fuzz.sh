#!/usr/bin/env bash
# Builds the fuzz tree (clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer), writes each target's seed corpus and runs every
# target (every executable named *_fuzz in build-fuzz) for a short fixed
# number of runs. Exits non-zero on a finding.
#   scripts/fuzz.sh                  2000 runs per target
#   FUZZ_RUNS=100000 scripts/fuzz.sh more runs per target
# A target run as `NAME --make-seeds DIR` writes its seeds into DIR (see
# fuzz/fuzz_seeds.h); one without that mode starts from an empty corpus.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=build-fuzz
runs=${FUZZ_RUNS:-2000}

CC=clang CXX=clang++ scripts/build.sh "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DENGINE_FUZZ=ON

mapfile -t targets < <(find "$dir" -maxdepth 2 -type f -name '*_fuzz' -perm -u+x | sort)
if [ ${#targets[@]} -eq 0 ]; then
  echo "fuzz.sh: no *_fuzz target in $dir" >&2
  exit 1
fi

# Scratch files of the targets go to a folder of their own, removed at the end.
rm -rf "$dir/tmp"
mkdir -p "$dir/logs" "$dir/artifacts" "$dir/tmp"
export TMPDIR=$PWD/$dir/tmp
trap 'rm -rf "$TMPDIR"' EXIT
failed=0
for target in "${targets[@]}"; do
  name=$(basename "$target")
  seeds=$dir/seeds/$name corpus=$dir/corpus/$name log=$dir/logs/$name.log
  rm -rf "$seeds" "$corpus"
  mkdir -p "$seeds" "$corpus"
  # -runs=0 keeps a target without the seed mode from fuzzing here.
  if ! "$target" --make-seeds "$seeds" -runs=0 >"$log" 2>&1; then
    echo "fuzz.sh: $name: writing the seeds failed:" >&2
    tail -n 20 "$log" >&2
    failed=1
    continue
  fi
  if "$target" -runs="$runs" -seed=1 -timeout=10 -artifact_prefix="$dir/artifacts/$name-" \
      "$corpus" "$seeds" >"$log" 2>&1; then
    echo "fuzz.sh: $name: $runs runs from $(ls "$seeds" | wc -l) seeds, no finding"
  else
    echo "fuzz.sh: $name: finding (input saved under $dir/artifacts/):" >&2
    tail -n 40 "$log" >&2
    failed=1
  fi
done
exit $failed
