#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build (clang, -DZEBSCAN_FUZZ=ON) for a
# short fixed time on a scratch copy of its seeds, and fails on a crash, a
# hang, a leak or any sanitizer report.
#
# Usage: scripts/fuzz.sh BUILD_DIR [SECONDS_EACH]   (18 s each by default)
#
# Nothing is written into the source tree: the corpora, the crash inputs
# and the files the targets make go to one scratch directory, removed at
# the end, or kept and named when a target failed.
set -euo pipefail
cd "$(dirname "$0")/.."
[ $# -ge 1 ] || { echo "usage: $0 BUILD_DIR [SECONDS_EACH]" >&2; exit 2; }
build=$(realpath "$1")
seconds=${2:-18}
src=$PWD
tree_before=$(git status --porcelain --untracked-files=all 2>/dev/null || true)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/zebscan-fuzz-XXXXXX")

# The seeds that scripts make, so that no archive is kept in the repository.
made=$scratch/made-seeds
python3 platform/pkunzip/fuzz/make_seeds.py "$made/zip"
python3 platform/pkunzip/fuzz/make_deflate64_seeds.py "$made/deflate64"
python3 platform/pkunzip/fuzz/make_differential_seeds.py "$made/differential"
"$build/fuzz/tools/pkunzip_legacy_seeds" "$made/legacy"

# Each target: name | seed directory | its options.
targets=(
  "field_read_fuzz|$src/src/run/fuzz/seeds|-max_len=512"
  "entry_line_fuzz|$src/src/scan/fuzz/seeds|-max_len=256"
  "zebcmd_line_fuzz|$src/platform/zebcmd/fuzz/seeds|-max_len=512"
  "pkunzip_fuzz|$made/zip|-max_len=4096 -dict=$src/platform/pkunzip/fuzz/zip.dict"
  "pkunzip_differential_fuzz|$made/differential|-max_len=4096 -dict=$src/platform/pkunzip/fuzz/zip.dict"
  "deflate64_fuzz|$made/deflate64|-max_len=8192"
  "pkunzip_shrink_fuzz|$made/legacy/shrink|-max_len=4096"
  "pkunzip_reduce_fuzz|$made/legacy/reduce|-max_len=8192"
  "pkunzip_implode_fuzz|$made/legacy/implode|-max_len=4096"
)

fail() {
  echo "FAILED: $*" >&2
  echo "kept for a look: $scratch" >&2
  exit 1
}

# A target built but missing here would never be run.
listed=" "
for entry in "${targets[@]}"; do listed+="${entry%%|*} "; done
for program in "$build"/fuzz/*; do
  if [ ! -f "$program" ] || [ ! -x "$program" ]; then continue; fi
  name=$(basename "$program")
  [[ "$listed" == *" $name "* ]] || fail "$name is built but has no entry in scripts/fuzz.sh"
done

for entry in "${targets[@]}"; do
  IFS='|' read -r name seeds options <<<"$entry"
  program=$build/fuzz/$name
  [ -x "$program" ] || fail "$name was not built in $build/fuzz"
  work=$scratch/$name
  mkdir -p "$work/corpus" "$work/tmp"
  # A copy, because libFuzzer adds what it finds to the corpus directory.
  if [ -d "$seeds" ]; then cp "$seeds"/* "$work/corpus"/ 2>/dev/null || true; fi
  count=$(find "$work/corpus" -type f | wc -l)
  [ "$count" -gt 0 ] || fail "$name: no seeds in $seeds"
  status=0
  # shellcheck disable=SC2086  # the options are words
  (cd "$work" && TMPDIR="$work/tmp" "$program" -max_total_time="$seconds" -timeout=10 \
    -artifact_prefix="$work/" $options corpus >"$work/log" 2>&1) || status=$?
  if [ "$status" -ne 0 ] ||
    grep -qE "ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|runtime error:" "$work/log"; then
    tail -n 60 "$work/log" >&2
    fail "$name (exit status $status); the input is in $work/crash-* or $work/leak-*"
  fi
  read_seeds=$(sed -n 's/^INFO: seed corpus: files: \([0-9]*\).*/\1/p' "$work/log" | head -n 1)
  [ "${read_seeds:-0}" -eq "$count" ] || fail "$name read ${read_seeds:-no} of its $count seeds"
  echo "$name: $count seeds; $(grep -E '^#[0-9]+[[:space:]]+DONE' "$work/log" | tail -n 1)"
done

tree_after=$(git status --porcelain --untracked-files=all 2>/dev/null || true)
[ "$tree_before" == "$tree_after" ] || fail "the fuzz run changed the source tree"
rm -rf "$scratch"
echo "fuzz: ${#targets[@]} passed, 0 failed"
