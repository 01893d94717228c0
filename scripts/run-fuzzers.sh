#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Runs every fuzz target of the fuzz preset for a fixed time each (default
# 20 s; first argument to change it), as many at once as there are
# processors, starting from its seed corpus and with
# its dictionary of tokens (fuzz/dict), when it has one. New
# inputs go to a scratch folder, so the tree's corpus stays as committed. Any
# crash, leak, timeout or sanitizer report ends the run with a failure and
# leaves the input in build/fuzz/findings.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
build=build/fuzz/fuzz
findings=build/fuzz/findings
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$findings"

# The engine's target writes its files for every input; memory is faster.
[[ -d /dev/shm && -w /dev/shm ]] && export TMPDIR=/dev/shm
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# One target per processor at a time: each fuzzes on one, and its time stays
# its own whatever the others do.
fuzz_one() {
  local name=$1 target="$build/${1}_fuzz" dictionary=()
  [[ -f "fuzz/dict/$name.dict" ]] && dictionary=(-dict="fuzz/dict/$name.dict")
  mkdir -p "$scratch/$name"
  if ! "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -error_exitcode=77 \
      -print_final_stats=0 -artifact_prefix="$findings/${name}-" "${dictionary[@]}" \
      "$scratch/$name" "fuzz/corpus/$name" >"$scratch/$name.log" 2>&1; then
    tail -n 60 "$scratch/$name.log"
    echo "fuzz target $name failed; input kept in $findings"
    return 1
  fi
  echo "  $name (${seconds}s): $(grep -E '^(#[0-9]+\s+DONE|Done [0-9]+ runs)' "$scratch/$name.log" | tail -n 1)"
}

names=()
for corpus in fuzz/corpus/*/; do
  name=$(basename "$corpus")
  [[ -x "$build/${name}_fuzz" ]] || { echo "missing fuzz target $build/${name}_fuzz (build the fuzz preset)"; exit 1; }
  names+=("$name")
done
slots=$(nproc)
failed=0
running=0
for name in "${names[@]}"; do
  if ((running >= slots)); then
    wait -n || failed=1
    running=$((running - 1))
  fi
  fuzz_one "$name" &
  running=$((running + 1))
done
while ((running > 0)); do
  wait -n || failed=1
  running=$((running - 1))
done
((failed == 0)) || exit 1
echo "fuzzers: nothing found"
