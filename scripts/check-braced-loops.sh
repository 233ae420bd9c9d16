#!/usr/bin/env bash
# Keeps the rule: no braced list of copies of geometry objects in a range-for. A loop such as
# `for (const CPlane& p : {a, b})` copies a and b into the list's array; g++ 12 at -O2 and above
# devirtualises the destructor calls of those copies into unreachable code and drops everything
# after the loop (clang and -fno-devirtualize compile it right). Loop over pointers instead:
# `for (const CPlane* p : {&a, &b})`.
#
# A geometry object here is an object of any class with virtual functions, or derived from one,
# found in the project's own headers and sources. A range-for over a braced list is reported when
#   - its loop variable's type names such a class (by value or by reference: the list holds
#     copies either way), or
#   - its loop variable is `auto` and an element of the list constructs such a class, or is a
#     name (or `*name`) declared before the loop with such a class in its type (not a pointer).
# Lists of pointers, numbers, strings and pairs of them pass. Comments and string literals are
# ignored. Prints file:line for every hit and exits 1 when there is one.
#
# usage: scripts/check-braced-loops.sh [source root]
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root"

if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files --cached --others --exclude-standard |
    grep -E '\.(h|hh|hpp|inl|ipp|cc|cpp|cxx)$' | while read -r f; do [[ -f $f ]] && echo "$f"; done)
else
  mapfile -t files < <(find . \( -name build -o -name .git -o -name .cache \) -prune \
    -o -type f \( -name '*.h' -o -name '*.hh' -o -name '*.hpp' -o -name '*.inl' -o -name '*.ipp' \
    -o -name '*.cc' -o -name '*.cpp' -o -name '*.cxx' \) -print | sed 's|^\./||')
fi

perl -e '
use strict;
use warnings;

# The text without comments and literals, newlines kept so that offsets still give lines.
sub clean {
    my ($t) = @_;
    $t =~ s{(//[^\n]*)|(/\*.*?\*/)|("(?:\\.|[^"\\\n])*")|(\x27(?:\\.|[^\x27\\\n])*\x27)}{
        my $m = $&;
        defined $3 ? "\"\"" : defined $4 ? "0" : do { (my $k = $m) =~ s/[^\n]/ /g; $k }
    }gse;
    return $t;
}

# The offset just past the bracket that closes the one at $pos.
sub close_of {
    my ($t, $pos, $open, $close) = @_;
    my $depth = 0;
    for (my $i = $pos; $i < length $t; ++$i) {
        my $c = substr($t, $i, 1);
        ++$depth if $c eq $open;
        if ($c eq $close) { --$depth; return $i + 1 if $depth == 0; }
    }
    return length $t;
}

sub line_of { my ($t, $pos) = @_; return 1 + (substr($t, 0, $pos) =~ tr/\n//); }

my %text;
for my $f (@ARGV) {
    open my $in, "<", $f or next;
    local $/;
    $text{$f} = clean(<$in>);
}

# Classes: which have virtual functions, and the bases of each.
my (%virtual, %bases);
for my $f (keys %text) {
    my $t = $text{$f};
    while ($t =~ /\b(?:class|struct)\s+(?:alignas\s*\([^)]*\)\s*)?(\w+)\s*(?:final\s*)?(?::\s*([^{};]*))?\{/g) {
        my ($name, $list) = ($1, $2 // "");
        my $open = $+[0] - 1;
        my $body = substr($t, $open, close_of($t, $open, "{", "}") - $open);
        $virtual{$name} = 1 if $body =~ /\bvirtual\b/;
        for my $base (split /,/, $list) {
            $base =~ s/<.*//s;
            $base =~ s/\b(?:public|protected|private|virtual)\b//g;
            $base =~ s/.*:://;
            $base =~ s/\s+//g;
            push @{$bases{$name}}, $base if $base ne "";
        }
    }
}
my %geometry = %virtual;
for (my $grown = 1; $grown;) {
    $grown = 0;
    for my $name (keys %bases) {
        next if $geometry{$name};
        if (grep { $geometry{$_} } @{$bases{$name}}) { $geometry{$name} = 1; $grown = 1; }
    }
}

sub names_geometry {
    my ($type) = @_;
    for my $word ($type =~ /\b([A-Za-z_]\w*)\b/g) { return $word if $geometry{$word}; }
    return undef;
}

my $hits = 0;
for my $f (sort keys %text) {
    my $t = $text{$f};
    while ($t =~ /\bfor\s*\(\s*((?:[^;:(){}]|::)+?)\s*(?<!:):(?!:)\s*\{/g) {
        my ($decl, $open) = ($1, $+[0] - 1);
        my $resume = pos $t;
        (my $type = $decl) =~ s/(?:\[[^\]]*\]|\b\w+)\s*$//;
        my $why;
        if ($type !~ /\*/ && (my $class = names_geometry($type))) {
            $why = "a list of $class copies";
        } elsif ($type =~ /^\s*(?:const\s+)?auto\s*&{0,2}\s*$/) {
            my $end = close_of($t, $open, "{", "}");
            my $list = substr($t, $open + 1, $end - $open - 2);
            # Top-level elements of the list.
            my @elements;
            my ($depth, $cur) = (0, "");
            for my $c (split //, $list) {
                if ($c =~ /[({\[]/) { ++$depth } elsif ($c =~ /[)}\]]/) { --$depth }
                if ($c eq "," && $depth == 0) { push @elements, $cur; $cur = ""; } else { $cur .= $c }
            }
            push @elements, $cur;
            my $before = substr($t, 0, $open);
            for my $e (@elements) {
                $e =~ s/^\s+|\s+$//g;
                $e =~ s/^std::move\s*\((.*)\)$/$1/s;
                if ($e =~ /^(\w+)\s*[({]/ && $geometry{$1}) { $why = "a list of $1 copies"; last; }
                if ($e =~ /^(\*?)\s*(\w+)$/) {
                    my ($deref, $name) = ($1, $2);
                    my $declared;
                    while ($before =~ /([\w:]+(?:\s*<[^;{}=]*>)?[\s&*]*?)\b\Q$name\E\s*(?:[=;({,)\[])/g) { $declared = $1; }
                    next unless defined $declared;
                    my $class = names_geometry($declared);
                    next unless $class;
                    next if !$deref && $declared =~ /\*|_ptr\b/;
                    $why = "a list of $class copies"; last;
                }
            }
        }
        if ($why) {
            my $line = line_of($t, $open);
            open my $in, "<", $f or die;
            my @lines = <$in>;
            (my $shown = $lines[$line - 1]) =~ s/^\s+|\s+$//g;
            print STDERR "$f:$line: $shown ($why)\n";
            ++$hits;
        }
        pos($t) = $resume;
    }
}
if ($hits) {
    print STDERR "check-braced-loops: $hits range-for loop(s) over a braced list of geometry objects by value: loop over their addresses (g++ drops the code after such a loop)\n";
    exit 1;
}
printf "check-braced-loops: %d files, %d classes of geometry objects, no range-for over a braced list of their copies\n",
    scalar(keys %text), scalar(keys %geometry);
' "${files[@]}"
