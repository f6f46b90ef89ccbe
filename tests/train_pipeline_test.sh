#!/usr/bin/env bash
# The network's training pipeline in a small form: quoll_datagen plays a few
# fast games, quoll_convert packs them, quoll_train trains a few epochs and
# must lower the loss on games it did not see; the nets it writes have the
# engine's size and header, a run resumes from its checkpoint, and --eval
# reads a net back (a position and its colour mirror score the same) and
# refuses files that are not nets.
set -euo pipefail
datagen=$1 convert=$2 train=$3
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "train pipeline test: $*"; exit 1; }

# 60 games to train on and 20 to validate were too few: the net learnt the 60
# by heart, and whether it then beat the untrained net on the 20 came down to
# which games the search happened to play.
"$datagen" --games 150 --nodes 1000 --workers 2 --seed 11 --all --format text --out "$dir/train.txt" 2>/dev/null || fail "datagen failed"
"$datagen" --games 40 --nodes 1000 --workers 2 --seed 12 --all --format text --out "$dir/val.txt" 2>/dev/null || fail "datagen failed"
"$convert" "$dir/train.txt" "$dir/train.bin" 2>/dev/null || fail "convert failed"
"$convert" "$dir/val.txt" "$dir/val.bin" 2>/dev/null || fail "convert failed"

args=(--data "$dir/train.bin" --val "$dir/val.bin" --threads 2 --batch 256 --lr 0.003 --seed 3)
"$train" "${args[@]}" --epochs 8 --out "$dir/run" >"$dir/train.log" || fail "training failed: $(cat "$dir/train.log")"
loss() { awk -v e="$2" -v f="$3" '$1 == "epoch" && $2 == e { for (i = 3; i < NF; ++i) if ($i == f) print $(i + 1) }' "$1"; }
# The validation loss at its lowest epoch: a net that learns its few games by
# heart may lose on the others again by the last.
best_val() { awk '$1 == "epoch" && $2 > 0 { for (i = 3; i < NF; ++i) if ($i == "val" && (b == "" || $(i + 1) < b)) b = $(i + 1) } END { print b }' "$1"; }
start=$(loss "$dir/train.log" 0 val) val=$(best_val "$dir/train.log")
first=$(loss "$dir/train.log" 1 train) last=$(loss "$dir/train.log" 8 train)
[ -n "$start" ] && [ -n "$val" ] && [ -n "$first" ] && [ -n "$last" ] || fail "no loss printed per epoch"
awk -v a="$first" -v b="$last" 'BEGIN { exit !(b < a) }' || fail "the training loss did not fall: $first to $last"
awk -v a="$start" -v b="$val" 'BEGIN { exit !(b < a) }' || fail "the validation loss did not fall: $start to $val"
# --all wrote positions in check, which the filter leaves out.
grep -Eq '^training data read: [0-9]+ records, [0-9]+ kept; skipped [1-9][0-9]* in check' "$dir/train.log" ||
  fail "no position in check was skipped: $(grep 'training data' "$dir/train.log")"

# The nets: one an epoch, the last also final.nnue, each in the engine's layout.
for n in 1 8; do [ -f "$dir/run/epoch-$n.nnue" ] || fail "no net after epoch $n"; done
cmp -s "$dir/run/epoch-8.nnue" "$dir/run/final.nnue" || fail "final.nnue is not the last epoch's net"
[ "$(stat -c %s "$dir/run/final.nnue")" -eq 394788 ] || fail "the net has $(stat -c %s "$dir/run/final.nnue") bytes"
[ "$(head -c 4 "$dir/run/final.nnue")" = QNN1 ] || fail "no magic QNN1"
header=$(od -A n -t u4 -j 4 -N 28 "$dir/run/final.nnue" | tr -s ' \n' ' ' | sed 's/^ //; s/ $//')
[ "$header" = "1 768 256 255 64 400 0" ] || fail "header $header"

# Three epochs, then a run that resumes from their checkpoint to the eighth.
"$train" "${args[@]}" --epochs 3 --out "$dir/part" >/dev/null || fail "the first part failed"
"$train" "${args[@]}" --epochs 8 --out "$dir/part" --resume "$dir/part/checkpoint.bin" >"$dir/resumed.log" ||
  fail "the resumed run failed: $(cat "$dir/resumed.log")"
grep -q '^resumed after epoch 3 ' "$dir/resumed.log" || fail "the run did not resume after epoch 3"
[ -z "$(loss "$dir/resumed.log" 1 train)" ] && [ -n "$(loss "$dir/resumed.log" 4 train)" ] &&
  [ -f "$dir/part/final.nnue" ] || fail "the resumed run did not train epochs 4 to 8"
resumed=$(loss "$dir/resumed.log" 8 val)
awk -v a="$start" -v b="$resumed" 'BEGIN { exit !(b < a) }' || fail "the resumed run's loss did not fall: $start to $resumed"

# --eval: each FEN beside its colour mirror; the integer score within one
# centipawn of the float forward pass of the same quantised values, and the
# division by QA before the last one (scale / (QA * QB), under 0.03 cp).
fens=(
  "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1" "rnbqkbnr/pppp1ppp/8/4p3/8/8/PPPPPPPP/RNBQKBNR w KQkq e6 0 1"
  "r3k2r/pp3ppp/2n5/3q4/8/2N2B2/PP3PPP/R2Q1RK1 w kq - 0 1" "r2q1rk1/pp3ppp/2n2b2/8/3Q4/2N5/PP3PPP/R3K2R b KQ - 0 1"
  "8/5k2/8/3P4/8/8/5K2/8 w - - 0 1" "8/5k2/8/8/3p4/8/5K2/8 b - - 0 1"
)
"$train" --eval "$dir/run/final.nnue" "${fens[@]}" >"$dir/eval.log" || fail "--eval failed: $(cat "$dir/eval.log")"
[ "$(grep -c '/' "$dir/eval.log")" -eq 6 ] || fail "--eval did not score six FENs: $(cat "$dir/eval.log")"
awk 'NR > 1 { d = $1 - $2; if (d > 1.05 || d < -1.05) bad = 1 } END { exit bad }' "$dir/eval.log" ||
  fail "integer and float scores apart: $(cat "$dir/eval.log")"
awk 'NR > 1 { cp[NR] = $1 } END { for (i = 2; i < NR; i += 2) if (cp[i] != cp[i + 1]) exit 1 }' "$dir/eval.log" ||
  fail "a mirrored position scores differently: $(cat "$dir/eval.log")"
echo "8/8/8/8/8/8/8/8 w - - 0 1" | "$train" --eval "$dir/run/final.nnue" >"$dir/bad.log" && fail "a FEN without kings was scored"
grep -q 'bad FEN' "$dir/bad.log" || fail "a bad FEN was not named"

# Files that are not nets of this shape are refused, each with its reason.
head -c 1000 "$dir/run/final.nnue" >"$dir/short.nnue"
{ printf 'QNN2'; tail -c +5 "$dir/run/final.nnue"; } >"$dir/magic.nnue"
{ head -c 12 "$dir/run/final.nnue"; printf '\000\002\000\000'; tail -c +17 "$dir/run/final.nnue"; } >"$dir/shape.nnue"
for bad in "short:has 1000 bytes" "magic:not a version 1" "shape:another shape"; do
  if "$train" --eval "$dir/${bad%%:*}.nnue" "${fens[0]}" >/dev/null 2>"$dir/refused.log"; then fail "${bad%%:*}.nnue was read"; fi
  grep -q "${bad#*:}" "$dir/refused.log" || fail "${bad%%:*}.nnue: $(cat "$dir/refused.log")"
done
echo "train pipeline test: validation loss $start to $val, training loss $first to $last"
