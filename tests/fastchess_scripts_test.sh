#!/usr/bin/env bash
# The scripts that play under fastchess (sprt.sh, levels_stockfish.sh)
# refuse a count of games at once that is no number or above 12, and
# openings that are not there, with a message and status 1, before they
# build or play anything. A stand-in fastchess answers -version and marks
# any other call.
set -uo pipefail
match_dir=$(cd "$1" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch" || exit 1
failures=0
fail() { echo "$1"; failures=$((failures + 1)); }

cat >"$scratch/fastchess" <<'FAKE'
#!/bin/sh
[ "$1" = -version ] && { echo "fastchess stand-in"; exit 0; }
touch "$(dirname "$0")/played"
exit 1
FAKE
chmod +x "$scratch/fastchess"
openings=$scratch/openings.epd
echo "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq -" >"$openings"

check() {  # SCRIPT MESSAGE ARGUMENTS...
  local script=$1 message=$2 status=0
  shift 2
  "$match_dir/$script" --fastchess "$scratch/fastchess" --out "$scratch/out" "$@" >"$scratch/stdout" 2>"$scratch/err" ||
    status=$?
  local what="$script $*"
  [ "$status" -eq 1 ] || fail "$what: status $status, not 1"
  grep -qF "$script: $message" "$scratch/err" || fail "$what: no \"$message\" in: $(cat "$scratch/err")"
  [ ! -e "$scratch/out" ] || fail "$what: made its folder of builds and logs"
  [ ! -e "$scratch/played" ] || fail "$what: started fastchess"
  rm -rf "$scratch/out" "$scratch/played"
}

for count in abc 0 -3 4x; do
  check sprt.sh "--concurrency takes a count of games, not $count" --openings "$openings" --concurrency "$count" A B
  check levels_stockfish.sh "--concurrency takes a count of games, not $count" --openings "$openings" \
    --stockfish /bin/true --quoll /bin/true --concurrency "$count" 1400:1400
done
check sprt.sh "at most 12 games at once" --openings "$openings" --concurrency 13 A B
check levels_stockfish.sh "at most 12 games at once" --openings "$openings" --stockfish /bin/true --quoll /bin/true \
  --concurrency 13 1400:1400
check sprt.sh "the openings are expected at /nonexistent.epd" --openings /nonexistent.epd A B
check levels_stockfish.sh "the openings are expected at /nonexistent.epd" --openings /nonexistent.epd \
  --stockfish /bin/true --quoll /bin/true 1400:1400
echo "$failures faults"
[ "$failures" -eq 0 ]
