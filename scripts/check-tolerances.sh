#!/usr/bin/env bash
# Keeps the precision rule: geometry, rolling and exchange write no bare tolerance such as 1e-9;
# they use the named values of geometry/core/Tolerances.h or a named multiple of one. Looks for
# small float literals (a negative exponent, or 0.000... with three zeros or more) in the
# sources of those layers, comments included, outside Tolerances.h. A literal that is not a
# tolerance (a unit, a table of a file format, a deliberate offset) carries the words
# "not a tolerance" on its line. Prints file:line for every hit and exits 1 when there is one.
# With --count prints the hits per literal and the totals instead, and exits 0.
#
# usage: scripts/check-tolerances.sh [--count] [source root]
set -euo pipefail
count=0
if [[ ${1:-} == --count ]]; then
  count=1
  shift
fi
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root"

pattern='\b[0-9]+(\.[0-9]*)?[eE]-[0-9]+[fFlL]?\b|\b0\.0{3,}[0-9]+[fFlL]?\b'
hits=$(grep -rnE --include='*.cpp' --include='*.h' "$pattern" geometry rolling exchange |
       grep -v '^geometry/core/Tolerances.h:' | grep -v 'not a tolerance' || true)

if ((count)); then
  if [[ -z $hits ]]; then
    echo "0 literals in 0 files"
    exit 0
  fi
  grep -oE "$pattern" <<<"$(cut -d: -f3- <<<"$hits")" | sort | uniq -c | sort -rn
  echo "$(grep -oE "$pattern" <<<"$(cut -d: -f3- <<<"$hits")" | wc -l) literals in" \
       "$(cut -d: -f1 <<<"$hits" | sort -u | wc -l) files"
  exit 0
fi
if [[ -n $hits ]]; then
  echo "$hits"
  echo "bare tolerance literals: use a named value of geometry/core/Tolerances.h or a named multiple" >&2
  exit 1
fi
echo "check-tolerances: no bare tolerance literal in geometry, rolling and exchange"
