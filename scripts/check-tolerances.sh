#!/usr/bin/env bash
# Keeps the precision rule: geometry, rolling, exchange and massdist take their tolerances from
# geometry/core/Tolerances.h. A tolerance is found by what it is, not by how it is written:
#   1. a small literal in code (a negative exponent, or 0.000... with three zeros or more) is a
#      tolerance, unless it is the value of a named constant whose name says it is something
#      else (a unit, a limit, a shift; see 2 for the names that say "tolerance");
#   2. a named constant below 1 whose name says it is a tolerance (a tolerance, an epsilon, a
#      gap, a weld, a snap, a join, a merge, a confusion, a chord, a share or a fraction) is
#      built from a named value (a multiple of a tol:: value, or of another named one), and
#   3. a named constant that holds a bare number below 1 and is compared with a distance (a
#      length, a distance, a gap, a deviation, a value named d or len) in its file is a
#      tolerance as well, whatever its name;
#   4. a literal below 0.1 on either side of a comparison (`d < 0.01`, `v.Length() <= 0.001`,
#      `std::fabs(a - b) < 0.005`, `x < 0.001 * size`) is a tolerance written bare.
#      Values of 1 and more are sizes and limits of the model, not tolerances.
#   5. a number times a tol:: value, or a tol:: value times or divided by a number
#      (`1000 * tol::kConfusion`, `tol::kRoundOff / 10`), is a tolerance of its own written as
#      an old literal in disguise: it is named for what it is in Tolerances.h, once (a multiple
#      of a base value there only where it is one in meaning), and code uses the name (a
#      tol:: value times a size or a share, `tol::kCoarse * extent`, is no such multiple).
# A tolerance of 2 or 3 may hold a bare number in two cases only: a share or a fraction (of a
# size, a step, a domain; its name ends so) with the reason on its line or in the comment just
# above it, and a
# value the file formats or the design give, whose name says so ("Format" or "Design" in it).
# Comments and string literals are not code. Prints file:line and the rule for every hit and
# exits 1 when there is one. With --count prints the hits per rule and the totals instead, and
# exits 0.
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

mapfile -t files < <(find geometry rolling exchange massdist \( -name '*.cpp' -o -name '*.h' \) -type f |
                     grep -v '^geometry/core/Tolerances.h$' | sort)

hits=$(awk '
function code_of(line,    out, i, c, n, q) {
    # The line without its comment and without the contents of its string and char literals.
    out = ""; q = ""; n = length(line)
    for (i = 1; i <= n; ++i) {
        c = substr(line, i, 1)
        if (q != "") {
            if (c == "\\") { ++i; continue }
            if (c == q) { q = ""; out = out c }
            continue
        }
        if (c == "\"" || c == "\047") { q = c; out = out c; continue }
        if (c == "/" && substr(line, i + 1, 1) == "/") break
        out = out c
    }
    return out
}
function comment_of(line,    p) {
    p = index(line, "//")
    return p ? substr(line, p + 2) : ""
}
function reads_as_tolerance(name) {
    return name ~ /(Tolerance|Tol$|Tol[A-Z]|Eps|Gap|Weld|Snap|Join|Merge|Confusion|Chord|Share|Fraction)/
}
function may_be_bare(name, reason) {
    if (name ~ /(Format|Design)/) return 1
    return name ~ /(Share|Fraction)$/ && reason ~ /[a-z][a-z]+ [a-z]+/
}
function below_one(value,    v) {
    # The value of a plain number or quotient (1.0 / 64.0); anything else counts as small.
    if (value ~ /^[ \t]*[0-9.eE+-]+[ \t]*\/[ \t]*[0-9.eE+-]+[ \t]*$/) {
        split(value, q, "/"); v = (q[1] + 0) / (q[2] + 0)
    } else if (value ~ /^[ \t]*[0-9.eE+-]+[ \t]*$/) v = value + 0
    else return 1
    return v < 1
}
function report(file, line, why) { print file ":" line ": " why }
FNR == 1 {
    if (NR > 1) check_compared()
    delete bare; delete bareLine; delete bareReason; above = ""; inBlock = 0; inTable = 0
}
{
    raw = $0
    if (inBlock) { if (index(raw, "*/")) inBlock = 0; next }
    if (raw ~ /^[ \t]*\/\*/ && !index(raw, "*/")) { inBlock = 1; next }
    code = code_of(raw)
    reason = comment_of(raw)
    if (code ~ /^[ \t]*$/) { above = raw ~ /^[ \t]*\/\// ? above " " raw : ""; next }
    # Rule 5: a bare multiple of a tol:: value.
    if (code ~ /(^|[^A-Za-z0-9_.])[0-9][0-9.]*([eE][-+]?[0-9]+)?[fFlL]?[ \t]*\*[ \t]*\(?[ \t]*-?tol::k/ ||
        code ~ /tol::k[A-Za-z0-9_]+[ \t]*\)?[ \t]*[*\/][ \t]*[0-9]/)
        report(FILENAME, FNR, "bare multiple of a tolerance: give it a name that says what it means in geometry/core/Tolerances.h (written as a multiple of a base value there only where it means one) and use that name")
    # The rows of a named table (a unit or prefix table) belong to its definition.
    if (inTable) { if (index(code, "}")) inTable = 0; next }
    # A definition of a named constant (or a field with its default): name and value.
    name = ""; value = ""
    if (match(code, /(constexpr|const)[ \t]+(double|float|long double)[ \t]+k[A-Z][A-Za-z0-9_]*(\[[^]]*\])?[ \t]*(=|\{)/) ||
        match(code, /^[ \t]+(double|float)[ \t]+[a-z][A-Za-z0-9_]*[ \t]*=/)) {
        head = substr(code, RSTART, RLENGTH)
        sub(/[ \t]*(=|\{)$/, "", head); sub(/\[.*$/, "", head)
        name = head; sub(/.*[ \t]/, "", name)
        value = substr(code, RSTART + RLENGTH)
        sub(/[;}].*$/, "", value)
        if (index(code, "{") && !index(code, "}")) inTable = 1
    }
    if (name != "") {
        named = value ~ /(tol::|[^A-Za-z0-9_]k[A-Z]|^[ \t]*k[A-Z]|[A-Za-z_][A-Za-z0-9_]*\(|[a-z][A-Za-z0-9_]*\.)/
        numeric = value ~ /[0-9]/ && below_one(value)
        if (reads_as_tolerance(name) && !named && numeric && !may_be_bare(name, reason above))
            report(FILENAME, FNR, "tolerance " name " is a bare number: a named multiple of a tol:: value, or a share with its reason")
        else if (!named && numeric && name ~ /^k/ && !reads_as_tolerance(name)) {
            bare[name] = 1; bareLine[name] = FNR; bareReason[name] = reason above
        }
        # Constants defined one after another share the comment above the first.
        above = above " " reason
    } else if (code ~ /(^|[^A-Za-z0-9_.])([0-9]+(\.[0-9]*)?[eE]-[0-9]+|0\.000+[0-9]+)[fFlL]?([^A-Za-z0-9_]|$)/) {
        report(FILENAME, FNR, "bare tolerance literal: a named value of Tolerances.h or a named multiple")
    } else if (code ~ /(<|<=|>|>=)[ \t(]*0?\.0[0-9]*[1-9][0-9]*([^0-9.eE]|$)/ ||
               code ~ /(^|[^A-Za-z0-9_.])0?\.0[0-9]*[1-9][0-9]*[fFlL]?[ \t)]*(<|<=|>|>=)[^<>]/) {
        report(FILENAME, FNR, "bare tolerance literal compared: a named value of Tolerances.h or a named multiple")
    }
    # Rule 3: a bare-number constant compared with a distance.
    for (k in bare)
        if (code ~ ("(<|<=|>|>=)[ \t(]*" k "([^A-Za-z0-9_]|$)") || code ~ ("(^|[^A-Za-z0-9_])" k "[ \t)]*(<|<=|>|>=)[^<>]")) {
            if ((code ~ /(Length|Distance|Dist[A-Z(]|[^A-Za-z]dist|[Gg]ap|[Dd]eviation|[Dd]elta)/ ||
                 code ~ /(^|[^A-Za-z0-9_.])(d|d2|dd|len|length)[ \t)]*(<|<=|>|>=)[^<>]/ ||
                 code ~ /(<|<=|>|>=)[ \t(]*(d|d2|dd|len|length)([^A-Za-z0-9_(]|$)/) && !may_be_bare(k, bareReason[k]))
                compared[k] = FILENAME ":" bareLine[k]
        }
    if (name == "") above = ""
}
function check_compared(    k) {
    for (k in compared) report(compared[k], "", "constant " k " is compared with a distance: a tolerance, so a named multiple of a tol:: value")
    delete compared
}
END { check_compared() }
' "${files[@]}" | sed 's/::/:/' | sort -u)

if ((count)); then
  if [[ -z $hits ]]; then
    echo "0 hits in 0 files"
    exit 0
  fi
  sed -E 's/^[^ ]+ //; s/ [A-Za-z0-9_]+ (is|are) / \1 /' <<<"$hits" | sort | uniq -c | sort -rn
  echo "$(wc -l <<<"$hits") hits in $(cut -d: -f1 <<<"$hits" | sort -u | wc -l) files"
  exit 0
fi
if [[ -n $hits ]]; then
  echo "$hits"
  echo "tolerances: use a value of geometry/core/Tolerances.h named for what it is; a new tolerance gets its name and meaning there" >&2
  exit 1
fi
echo "check-tolerances: every tolerance in geometry, rolling, exchange and massdist is named from Tolerances.h"
