#!/usr/bin/env bash
# Keeps the ThreadSanitizer stage whole: every test executable that started a thread of ours in
# the run of the release build's tests (the parallel loop's team, the worker of a CAD import, the
# rebuild thread, or a thread of the test itself) must be among the stage's targets. The release
# build's test executables note such a start as an empty file named after them in the folder that
# TOLMIR_THREAD_STARTS names (tests/ThreadStarts.cpp). Prints every executable missing from the
# stage and exits 1 when there is one.
#
# usage: scripts/check-tsan-suites.sh <folder of notes> <target of the stage>...
set -euo pipefail
notes=${1:?usage: check-tsan-suites.sh <folder of notes> <target>...}
shift
if [[ ! -d $notes ]]; then
  echo "check-tsan-suites: no folder $notes: were the release build's tests run?" >&2
  exit 1
fi
shopt -s nullglob
started=()
missing=()
for note in "$notes"/*; do
  name=$(basename "$note")
  started+=("$name")
  found=0
  for target in "$@"; do
    [[ $target == "$name" ]] && found=1
  done
  ((found)) || missing+=("$name")
done
if [[ ${#started[@]} -eq 0 ]]; then
  echo "check-tsan-suites: no test executable noted a thread start in $notes: the notes are not being written" >&2
  exit 1
fi
if [[ ${#missing[@]} -gt 0 ]]; then
  for name in "${missing[@]}"; do
    echo "$name starts threads but does not run under ThreadSanitizer: add it to TSAN_TESTS (Makefile) and to the ThreadSanitizer suites (CMakeLists.txt)" >&2
  done
  exit 1
fi
echo "check-tsan-suites: the ${#started[@]} test executables that start threads all run under ThreadSanitizer"
