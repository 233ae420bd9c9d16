#!/usr/bin/env bash
# Runs every fuzz_* target of a fuzz build briefly, starting from its seeds.
# New inputs go to a scratch folder, never into the repository.
set -euo pipefail
build_dir=${1:?usage: run-fuzzers.sh <fuzz build folder> [seconds]}
seconds=${2:-15}
root=$(cd "$(dirname "$0")/.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

shopt -s nullglob
for target in "$build_dir"/fuzz/fuzz_*; do
  [ -x "$target" ] || continue
  name=$(basename "$target"); name=${name#fuzz_}
  mkdir -p "$scratch/$name"
  seeds=("$root/fuzz/seeds/$name")
  [ -d "${seeds[0]}" ] || seeds=()
  echo "fuzzing $name for ${seconds}s"
  "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$scratch/$name-" "$scratch/$name" "${seeds[@]}" 2>&1 | tail -n 12
  status=${PIPESTATUS[0]}
  if [ "$status" -ne 0 ]; then
    echo "fuzz_$name failed; the input that broke it:"
    ls "$scratch/$name-"* 2>/dev/null || true
    for f in "$scratch/$name-"*; do xxd "$f" | head -20; done
    exit "$status"
  fi
done
