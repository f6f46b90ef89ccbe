#!/usr/bin/env bash
# The tuning pipeline in a small form: quoll_datagen plays a few fast games
# in the text format (the same file for one seed with one worker or three),
# quoll_tune fits the weights to them for a few epochs and must lower the
# error, and the weights.cpp it writes compiles and links with the
# evaluation's header.
# The writer alone reproduces today's src/eval/weights.cpp byte for byte.
set -euo pipefail
datagen=$1 tune=$2 root=$3 cxx=$4 syzygy=$5
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "tune pipeline test: $*"; exit 1; }

"$datagen" --games 24 --nodes 1500 --workers 1 --seed 7 --syzygy "$syzygy" --format text --out "$dir/one.txt" 2>"$dir/one.log" ||
  fail "datagen failed: $(cat "$dir/one.log")"
"$datagen" --games 24 --nodes 1500 --workers 3 --seed 7 --syzygy "$syzygy" --format text --out "$dir/three.txt" 2>/dev/null ||
  fail "datagen with three workers failed"
cmp -s "$dir/one.txt" "$dir/three.txt" || fail "one seed gave two files"
[ "$(grep -c '^# game ' "$dir/one.txt")" -eq 24 ] || fail "not 24 games"
positions=$(grep -c ' | ' "$dir/one.txt")
[ "$positions" -ge 1000 ] || fail "only $positions positions"
grep -q 'games 24, positions' "$dir/one.log" || fail "no summary line"

# SIGTERM stops a long run cleanly: the workers finish their games and the
# file holds the first N games, the same as a run of --games N writes.
"$datagen" --games 100000 --nodes 1500 --workers 3 --seed 7 --format text --out "$dir/stopped.txt" 2>"$dir/stopped.log" &
pid=$!
for _ in $(seq 300); do
  [ "$(cat "$dir"/stopped.txt.part* 2>/dev/null | grep -ac '^# game ')" -ge 4 ] && break
  sleep 0.1
done
kill -TERM "$pid"
wait "$pid" || fail "a stopped run failed: $(cat "$dir/stopped.log")"
if ls "$dir"/stopped.txt.part* >/dev/null 2>&1; then fail "a stopped run left its part files"; fi
grep -q 'quoll_datagen: stopped' "$dir/stopped.log" || fail "a stopped run did not say so"
held=$(grep -c '^# game ' "$dir/stopped.txt")
[ "$held" -ge 1 ] || fail "a stopped run kept no game"
"$datagen" --games "$held" --nodes 1500 --workers 1 --seed 7 --format text --out "$dir/prefix.txt" 2>/dev/null ||
  fail "datagen of $held games failed"
cmp -s "$dir/stopped.txt" "$dir/prefix.txt" || fail "a run stopped after $held games differs from a run of $held games"
# Every data line has the documented form.
if grep -v '^# game ' "$dir/one.txt" | grep -Evq '^[1-8pnbrqkPNBRQK/]+ [wb] [KQkq-]+ [a-h1-8-]+ [0-9]+ [0-9]+ \| -?[0-9]+ \| (1|0|0\.5)$'; then
  fail "a malformed line"
fi

"$tune" --data "$dir/one.txt" --epochs 25 --threads 2 --out "$dir/weights.cpp" >"$dir/tune.log" ||
  fail "tune failed"
first=$(awk '/^epoch 1 error/ { print $4 }' "$dir/tune.log")
last=$(awk '/^epoch 25 error/ { print $4 }' "$dir/tune.log")
[ -n "$first" ] && [ -n "$last" ] || fail "no error printed per epoch"
awk -v a="$first" -v b="$last" 'BEGIN { exit !(b < a) }' || fail "the error did not fall: $first to $last"

# The written file builds with the header and holds what a program reads.
cat >"$dir/check.cpp" <<'CPP'
#include <cstdio>
#include "eval/weights.h"
void eval_weights_changed() {}
int main() { std::printf("%d %d\n", eval_weights[weight::PIECE_VALUE + 4].mg, eval_weights[weight::COUNT - 1].eg); }
CPP
"$cxx" -std=c++20 -I "$root/src" "$dir/weights.cpp" "$dir/check.cpp" -o "$dir/check" 2>"$dir/cxx.log" ||
  fail "the written weights do not compile: $(cat "$dir/cxx.log")"
queen=$(awk '/\/\/ PIECE_VALUE/ { getline; gsub(/[{},]/, " "); print $9 }' "$dir/weights.cpp")
[ "$("$dir/check" | cut -d' ' -f1)" = "$queen" ] || fail "the program reads another queen value than the file holds"

# --fix keeps the named blocks as they are while the others move; a name
# that weights.h does not have is refused before any data are read.
"$tune" --data "$dir/one.txt" --epochs 5 --threads 2 --fix PIECE_VALUE --fix PHASE_WEIGHT --out "$dir/fixed.cpp" \
  >"$dir/fixed.log" || fail "tune with --fix failed"
block() { awk -v h="    // $1" '$0 == h { on = 1; next } /^    \/\/ / { on = 0 } on' "$2"; }
for name in PIECE_VALUE PHASE_WEIGHT; do
  [ -n "$(block "$name" "$root/src/eval/weights.cpp")" ] || fail "no block $name in weights.cpp"
  [ "$(block "$name" "$dir/fixed.cpp")" = "$(block "$name" "$root/src/eval/weights.cpp")" ] || fail "--fix $name moved it"
done
[ "$(block PSQ_PAWN "$dir/fixed.cpp")" != "$(block PSQ_PAWN "$root/src/eval/weights.cpp")" ] ||
  fail "--fix kept a block it was not given"
if "$tune" --data /nonexistent --fix NO_SUCH_BLOCK >/dev/null 2>"$dir/nofix.log"; then fail "an unknown block was accepted"; fi
grep -q 'no block NO_SUCH_BLOCK' "$dir/nofix.log" || fail "unknown block not named: $(cat "$dir/nofix.log")"

"$tune" --write "$dir/today.cpp"
cmp -s "$dir/today.cpp" "$root/src/eval/weights.cpp" || fail "the writer does not reproduce src/eval/weights.cpp"
echo "tune pipeline test: $positions positions, error $first to $last"
