#!/usr/bin/env bash
# Runs calibrate.sh in a tiny form, two games a pair at a very fast clock,
# and checks the table it writes: one row per pair with the expected scores
# of the rating differences, and the games counted. The ratings measured
# from so few games mean nothing and are not checked.
set -euo pipefail
script=$1 match=$2 levels=$3
out=$(mktemp)
trap 'rm -f "$out"' EXIT
status=0
"$script" -l "$levels" -m "$match" -t 200+10 -g 2 -j 2 -x 10000 -o "$out" >/dev/null || status=$?
fail() { echo "calibrate test: $*"; cat "$out"; exit 1; }
[ $status -eq 0 ] || fail "calibrate.sh exited with $status"
grep -q '^| level | opponent | rating difference | expected score | measured score |' "$out" || fail "no table header"
expect_row() {
  grep -Eq "^\| $1 \| $2 \| $3 \| $4 \| [0-9.]+ % \| $3 \| [^|]+ \| 2 \([0-2] [0-2] [0-2]\) \| 0, 0 \| (yes|no) \|$" "$out" ||
    fail "no row for $1 against $2"
}
expect_row hash8 full -200 '24\.0 %'
expect_row hash16 full '\+0' '50\.0 %'
expect_row hash16 hash8 '\+200' '76\.0 %'
[ "$(grep -c '^| hash' "$out")" -eq 3 ] || fail "not three rows"
# One pair chosen by name; a pair that is not in the table is refused.
"$script" -l "$levels" -m "$match" -t 200+10 -g 2 -x 10000 -p hash16:hash8 -o "$out" >/dev/null ||
  fail "calibrate.sh -p failed"
[ "$(grep -c '^| hash' "$out")" -eq 1 ] || fail "-p played more than its pair"
expect_row hash16 hash8 '\+200' '76\.0 %'
status=0
"$script" -l "$levels" -m "$match" -p hash8:hash16 >/dev/null 2>&1 || status=$?
[ $status -eq 1 ] || fail "a pair not in the table was played"

# A level whose option the engine does not offer would silently play at
# full strength: the script refuses the table.
printf 'full 1950\nodd 1750 | setoption name Hash value 8 | setoption name NoSuchOption value 3\n' >"$out"
status=0
message=$("$script" -l "$out" -m "$match" -g 2 2>&1 >/dev/null) || status=$?
[ $status -eq 1 ] && grep -q 'the engine offers no option NoSuchOption' <<<"$message" ||
  fail "an unknown option was not refused ($status): $message"
echo "calibrate test: ok"
