#!/usr/bin/env bash
# Runs every fuzz_* target of a fuzz build briefly, starting from its seeds, a few at a time.
# New inputs go to a scratch corpus inside the build folder, never into the repository.
# A target that crashes, hangs or hits undefined behaviour fails the run: its whole log is
# printed, and the input that broke it stays in <build>/fuzz-artifacts/ and is shown as hex.
# A target that executes fewer inputs than its floor fails too: one that spends its time on a few
# slow inputs explores nothing, and a run that passes it would say the reader was fuzzed. The floor
# is FUZZ_MIN_RATE inputs a second of its run (the seeds count among them; 5 s runs two at a
# time under ASan gave 155 to 35000 inputs a target, the project file's 19 while a save in it ran
# the builds on every input).
set -uo pipefail
build_dir=${1:?usage: run-fuzzers.sh <fuzz build folder> [seconds] [targets at once]}
seconds=${2:-15}
jobs=${3:-$(nproc)}
# The time one input may take before it counts as a hang. libFuzzer measures it on the clock,
# not in CPU time, so it is set far above what any input needs alone: on a loaded machine a
# 10 s limit was tripped by an input that had used 2.6 s of CPU.
input_timeout=120
min_rate=${FUZZ_MIN_RATE:-5}
floor=$((min_rate * seconds))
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

# One target: fuzzes into its scratch corpus and leaves its exit status beside its log.
fuzz_one() {
  local target=$1 name corpus log seeds=()
  name=$(basename "$target"); name=${name#fuzz_}
  corpus="$work/$name"
  log="$work/$name.log"
  mkdir -p "$corpus"
  [ -d "$root/fuzz/seeds/$name" ] && seeds=("$root/fuzz/seeds/$name")
  rm -f "$artifacts/$name-"*
  "$target" -max_total_time="$seconds" -timeout="$input_timeout" -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$artifacts/$name-" "$corpus" "${seeds[@]}" >"$log" 2>&1
  echo $? >"$work/$name.status"
}

running=0
for target in "${targets[@]}"; do
  [ -x "$target" ] || continue
  echo "fuzzing $(basename "$target") for ${seconds}s"
  fuzz_one "$target" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n
    running=$((running - 1))
  fi
done
wait

failed=0
for target in "${targets[@]}"; do
  [ -x "$target" ] || continue
  name=$(basename "$target"); name=${name#fuzz_}
  log="$work/$name.log"
  status=$(cat "$work/$name.status" 2>/dev/null || echo 255)
  if [ "$status" -eq 0 ]; then
    units=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    if [ "${units:-0}" -ge "$floor" ]; then
      echo "fuzz_$name: ${units} inputs in ${seconds}s"
      continue
    fi
    failed=1
    echo "fuzz_$name executed ${units:-no} inputs in ${seconds}s, fewer than its floor of $floor; the end of its log:"
    grep -E '^(#[0-9]+|Slowest unit|stat::)' "$log" | tail -n 20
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
