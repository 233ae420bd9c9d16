#!/usr/bin/env bash
# Keeps the layering of the architecture page: a file may include the headers of its own
# layer and of the layers under it, never of one above or beside it. Reads the sources only
# (no build needed) and prints file:line, the include and why for every include that breaks
# the rule; exits 1 when there is one (2 when the table itself is broken). Only quoted
# includes that resolve to our own folders are checked; <...> includes are outside libraries.
#
# usage: scripts/check-layers.sh [source root]
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root"

# The one table. Each row: a folder, then the folders directly under it that it may use;
# what those may use follows (the rule is transitive). A file belongs to the row of the
# nearest folder holding it; a source file under no row is an error too.
#   gfx2d         the 2D painting interface stands on nothing of ours, so that drawing and
#                 everything above it can paint without pulling in geometry or settings.
#   geometry/mesh plain triangle data over the value types of core; surfaces make meshes,
#                 so mesh sits beside curves, both under surfaces.
#   fuzz, bench   drive the whole program without its shell: like the layer under app; the
#                 benchmarks also measure app/core, the shell's part without a toolkit.
#   testsupport   fixtures shared by the tests and the benchmarks, never copied into either;
#                 the tests of a layer may use it when all it stands on lies under that layer
#                 (tests/rolling/ may, tests/geometry/core/ may not); testsupport/geometry/
#                 holds the ones the surface tests can use too; testsupport/exchange/ the
#                 ones that read files through exchange (tests/exchange/ and the benchmarks).
#   tests/...     tests/<layer>/ is derived from its layer (below); the rows here are the
#                 helpers shared by several test folders, usable by the tests under them.
LAYERS=(
  "platform"
  "gfx2d"
  "foundation         platform"
  "geometry/core      foundation"
  "geometry/curves    geometry/core"
  "geometry/mesh      geometry/core"
  "geometry/surfaces  geometry/curves geometry/mesh"
  "rolling            geometry/surfaces"
  "massdist           rolling gfx2d"
  "exchange           massdist"
  "drawing            exchange gfx2d"
  "document           drawing"
  "inspector          document"
  "view               inspector"
  "app/core           view"
  "app                app/core"
  "fuzz               view"
  "testsupport/geometry geometry/surfaces"
  "testsupport        rolling testsupport/geometry"
  "testsupport/exchange exchange"
  "testsupport/view   view"
  "bench              view testsupport testsupport/exchange testsupport/view app/core"
  "tests              platform"
  "tests/geometry     geometry/core tests"
)

declare -A uses=()   # folder -> the folders named in its row
declare -A allow=()  # folder -> " every folder it may include "
declare -A ours=()   # first path component of every folder: where our own headers live
layers=()            # the rows that are code layers (their tests are derived)

for row in "${LAYERS[@]}"; do
  read -r dir deps <<<"$row"
  uses[$dir]=$deps
  ours[${dir%%/*}]=1
  case $dir in tests | tests/* | fuzz | bench | testsupport | testsupport/*) ;; *) layers+=("$dir") ;; esac
done

# Everything reachable downwards from a folder, itself included, into REPLY.
closure() {
  local -A seen=()
  local todo=("$1") d dep
  while ((${#todo[@]})); do
    d=${todo[0]}; todo=("${todo[@]:1}")
    [[ -n ${seen[$d]:-} ]] && continue
    seen[$d]=1
    [[ -v uses[$d] ]] || { echo "check-layers: '$d' is used in the table but has no row" >&2; exit 2; }
    for dep in ${uses[$d]}; do todo+=("$dep"); done
  done
  REPLY="${!seen[*]}"
}

for dir in "${!uses[@]}"; do
  closure "$dir"
  allow[$dir]=" $REPLY "
done
# tests/<layer>/ may use what its layer may, the tests of those layers, the shared helper
# rows whose folder holds it (tests/, tests/geometry/ for tests/geometry/curves/), and
# each testsupport/ row when its layer may use everything that row stands on.
for dir in "${layers[@]}"; do
  list=""
  for d in ${allow[$dir]}; do list+=" $d tests/$d"; done
  for helper in "${!uses[@]}"; do
    case $helper in tests | tests/*)
      [[ tests/$dir == "$helper"/* ]] && list+=" ${allow[$helper]}" ;;
    esac
  done
  for support in "${!uses[@]}"; do
    case $support in testsupport | testsupport/*) ;; *) continue ;; esac
    below=1
    for d in ${allow[$support]}; do
      [[ $d == testsupport || $d == testsupport/* || ${allow[$dir]} == *" $d "* ]] || below=0
    done
    ((below)) && list+=" $support"
  done
  allow[tests/$dir]=" $list "
done

# The row of the nearest folder holding a path, or nothing.
zone_of() {
  local d=${1%/*}
  [[ $d == "$1" ]] && d=.
  while [[ $d != . && -n $d ]]; do
    if [[ -v allow[$d] ]]; then REPLY=$d; return; fi
    [[ $d == */* ]] && d=${d%/*} || d=.
  done
  REPLY=
}

# a/b/../c -> a/c, ./x -> x
normalize() {
  local -a out=()
  local part
  IFS=/ read -ra parts <<<"$1"
  for part in "${parts[@]}"; do
    case $part in
      '' | .) ;;
      ..) ((${#out[@]})) && unset 'out[-1]' ;;
      *) out+=("$part") ;;
    esac
  done
  local IFS=/
  REPLY="${out[*]}"
}

if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files --cached --others --exclude-standard |
    grep -E '\.(h|hh|hpp|inl|ipp|c|cc|cpp|cxx)$' | while read -r f; do [[ -f $f ]] && echo "$f"; done)
else
  mapfile -t files < <(find . \( -name build -o -name .git -o -name .cache \) -prune -o -type f \
    \( -name '*.h' -o -name '*.hh' -o -name '*.hpp' -o -name '*.inl' -o -name '*.ipp' \
    -o -name '*.c' -o -name '*.cc' -o -name '*.cpp' -o -name '*.cxx' \) -print | sed 's|^\./||')
fi

errors=0
checked=0
for f in "${files[@]}"; do
  zone_of "$f"
  if [[ -z $REPLY ]]; then
    echo "$f: lies in no layer; give its folder a row in scripts/check-layers.sh" >&2
    errors=$((errors + 1))
  fi
done

while IFS= read -r hit; do
  file=${hit%%:*}; rest=${hit#*:}; line=${rest%%:*}; text=${rest#*:}
  [[ $text =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"([^\"]+)\" ]] || continue
  inc=${BASH_REMATCH[1]}
  zone_of "$file"; from=$REPLY
  [[ -z $from ]] && continue # reported above

  # Where the compiler finds it: the including folder, tests/ for the tests, the root.
  dir=${file%/*}; [[ $dir == "$file" ]] && dir=.
  cands=("$dir/$inc")
  [[ $from == tests || $from == tests/* ]] && cands+=("tests/$inc")
  cands+=("$inc")
  target=
  for cand in "${cands[@]}"; do
    normalize "$cand"
    if [[ -f $REPLY ]]; then target=$REPLY; break; fi
  done
  if [[ -z $target ]]; then
    normalize "$inc"
    # Generated headers (platform/Version.h from Version.h.in) belong to their folder;
    # anything else outside our folders is not ours to check.
    [[ -n ${ours[${REPLY%%/*}]:-} ]] || continue
    target=$REPLY
  fi
  checked=$((checked + 1))

  zone_of "$target"; to=$REPLY
  if [[ -z $to ]]; then
    echo "$file:$line: #include \"$inc\": $target lies in no layer" >&2
    errors=$((errors + 1))
  elif [[ $to != "$from" && ${allow[$from]} != *" $to "* ]]; then
    may=$(tr ' ' '\n' <<<"${allow[$from]}" | grep -v -x -e '' -e "$from" | sort -u | tr '\n' ' ')
    echo "$file:$line: #include \"$inc\": $from may not use $to (a layer includes only the ones under it; $from may use: ${may% })" >&2
    errors=$((errors + 1))
  fi
done < <(grep -n -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "${files[@]}" /dev/null || true)

if ((errors)); then
  echo "check-layers: $errors problem(s)" >&2
  exit 1
fi
echo "check-layers: ${#files[@]} files, $checked project includes, all within their layers"
