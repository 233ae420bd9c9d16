#!/usr/bin/env bash
# Runs every fuzz_* target of a fuzz build briefly, starting from its seeds.
# New inputs go to a scratch corpus inside the build folder, never into the repository.
# A target that crashes, hangs or hits undefined behaviour fails the run: its whole log is
# printed, and the input that broke it stays in <build>/fuzz-artifacts/ and is shown as hex.
set -uo pipefail
build_dir=${1:?usage: run-fuzzers.sh <fuzz build folder> [seconds]}
seconds=${2:-15}
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=$(cd "$build_dir" && pwd)
work="$build_dir/fuzz-runs"
artifacts="$build_dir/fuzz-artifacts"
rm -rf "$work"
mkdir -p "$work" "$artifacts"

shopt -s nullglob
targets=("$build_dir"/fuzz/fuzz_*)
if [ ${#targets[@]} -eq 0 ]; then
  echo "no fuzz targets in $build_dir/fuzz" >&2
  exit 1
fi

failed=0
for target in "${targets[@]}"; do
  [ -x "$target" ] || continue
  name=$(basename "$target"); name=${name#fuzz_}
  corpus="$work/$name"
  log="$work/$name.log"
  mkdir -p "$corpus"
  seeds=()
  [ -d "$root/fuzz/seeds/$name" ] && seeds=("$root/fuzz/seeds/$name")
  rm -f "$artifacts/$name-"*
  echo "fuzzing $name for ${seconds}s"
  "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$artifacts/$name-" "$corpus" "${seeds[@]}" >"$log" 2>&1
  status=$?
  if [ "$status" -eq 0 ]; then
    grep -E '^stat::number_of_executed_units|^Done ' "$log" || true
    continue
  fi
  failed=1
  echo "fuzz_$name failed with status $status; its log:"
  cat "$log"
  inputs=("$artifacts/$name-"*)
  if [ ${#inputs[@]} -eq 0 ]; then
    echo "fuzz_$name left no input behind"
  fi
  for f in "${inputs[@]}"; do
    echo "input that broke fuzz_$name: $f ($(stat -c %s "$f") bytes)"
    xxd "$f" | head -64
  done
done
exit "$failed"
