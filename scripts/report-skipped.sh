#!/usr/bin/env bash
# One line on the tests that were skipped in the given build folders and why (a clone without
# the shared CAD collection beside it skips every test on real files), read from the results
# GoogleTest leaves in each folder's test-results/. Always exits 0: a skip is not a failure.
#
# usage: scripts/report-skipped.sh <build folder>...
set -uo pipefail
perl -e '
use strict;
use warnings;
my (%reasons, @stages, $total);
for my $dir (@ARGV) {
    my $count = 0;
    for my $file (glob("$dir/test-results/*.xml")) {
        open my $in, "<", $file or next;
        local $/;
        my $xml = <$in>;
        while ($xml =~ /<testcase\b[^>]*\bresult="skipped"[^>]*>(.*?)<\/testcase>/gs) {
            my $body = $1;
            my $why = $body =~ /<skipped\b[^>]*\bmessage="([^"]*)"/ ? $1 : "";
            for ($why) {
                s/&#x0A;/\n/g; s/&lt;/</g; s/&gt;/>/g; s/&quot;/"/g; s/&apos;/\x27/g; s/&amp;/&/g;
            }
            # The message starts with the place of the skip; the reason follows it.
            my @lines = grep { /\S/ && !/^\S+:\d+$/ } split /\n/, $why;
            my $reason = @lines ? $lines[0] : "no reason given";
            $reason =~ s/^\s+|\s+$//g;
            ++$reasons{$reason};
            ++$count;
        }
    }
    (my $name = $dir) =~ s{/+$}{};
    $name =~ s{.*/}{};
    push @stages, "$name $count";
    $total += $count;
}
$total //= 0;
if (!$total) {
    print "make test: no test skipped\n";
    exit 0;
}
my @why = map { "$reasons{$_} \"$_\"" } sort { $reasons{$b} <=> $reasons{$a} || $a cmp $b } keys %reasons;
print "make test: $total tests skipped (", join(", ", @stages), "): ", join("; ", @why), "\n";
' "$@"
exit 0
