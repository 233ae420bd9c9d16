#!/usr/bin/env bash
# Keeps every thread behind platform/: above it, work runs in parallel through the platform's
# loop helper or its worker, so thread counts, cancellation and the rule that a result never
# depends on the thread count stay in one place. Prints file:line for every std::thread,
# std::jthread or std::async outside platform/ and exits 1 when there is one. Tests and
# benchmarks may start threads of their own: racing the code on purpose is how its thread
# safety is shown and its contention measured.
#
# usage: scripts/check-threads.sh [source root]
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root"

if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files --cached --others --exclude-standard |
    grep -E '\.(h|hh|hpp|inl|ipp|c|cc|cpp|cxx)$' | grep -v -E '^(platform|tests|bench)/' |
    while read -r f; do [[ -f $f ]] && echo "$f"; done)
else
  mapfile -t files < <(find . \( -name build -o -name .git -o -name .cache -o -path ./platform -o -path ./tests -o -path ./bench \) -prune \
    -o -type f \( -name '*.h' -o -name '*.hh' -o -name '*.hpp' -o -name '*.inl' -o -name '*.ipp' \
    -o -name '*.c' -o -name '*.cc' -o -name '*.cpp' -o -name '*.cxx' \) -print | sed 's|^\./||')
fi

# Comments are skipped, so a header may still say what it does not do.
hits=$(grep -n -E 'std::(thread|jthread|async)\b' "${files[@]}" /dev/null |
  grep -v -E '^[^:]+:[0-9]+:[[:space:]]*(//|\*|/\*)' |
  grep -v -E 'std::thread::(hardware_concurrency|id)\b' || true)
if [[ -n $hits ]]; then
  while IFS= read -r hit; do
    echo "$hit" >&2
  done <<<"$hits"
  echo "check-threads: threads start only in platform/ (its parallel loop or its worker); $(wc -l <<<"$hits") place(s) above it" >&2
  exit 1
fi
echo "check-threads: ${#files[@]} files, no thread started outside platform/"
