#!/usr/bin/env bash
# Measures Quoll's strength levels against Stockfish's, which are fitted to a
# public rating list: each pair plays Quoll at one UCI_Elo against Stockfish
# at another under fastchess, each opening twice with the colours swapped,
# and adds a row to a markdown table.
#
#   tools/match/levels_stockfish.sh [options] QUOLL:OPPONENT...
#
# A pair is two ratings, e.g. 1400:1400 for Quoll at 1400 against Stockfish
# at 1400; QUOLL may be "full" for full strength (no UCI_LimitStrength), and
# an OPPONENT written qN is Quoll itself at level N, for the self-play steps
# below Stockfish's lowest level (1200:q1400).
# Options:
#   --quoll PATH        the engine, default build/quoll from the repository's root
#   --stockfish PATH    default /usr/games/stockfish (Debian's package)
#   --fastchess PATH    the match manager, default fastchess on the PATH,
#                       else ../shared/tools/fastchess from the repository's
#                       root (see tools/match/sprt.sh)
#   --openings PATH     default tools/openings/balanced8.epd
#   --games N           games a pair, default 100 (an even number)
#   --tc TC             default 10+0.1
#   --concurrency N     games at once, default 6 (never more than 12)
#   --out DIR           logs and PGN, default ../levels
#
# A row says the score the Elo formula expects from the two ratings (50 %
# against Stockfish at a level's own number), the score and Elo difference
# measured with its 95 % margin, and whether the score lies within 10 % of
# the expected one. A development tool: the tests and CI
# never run matches.
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
quoll=$root/build/quoll
stockfish=/usr/games/stockfish
fastchess=
openings=$root/tools/openings/balanced8.epd
games=100 tc=10+0.1 concurrency=6
out=$root/../levels
# shellcheck source=tools/match/fastchess_script.sh
. "$root/tools/match/fastchess_script.sh"

while [ $# -gt 0 ]; do
  case $1 in
    --quoll) quoll=$2; shift ;;
    --stockfish) stockfish=$2; shift ;;
    --games) games=$2; shift ;;
    -h|--help) usage help ;;
    -*) match_option "$@"; shift ;;
    *) break ;;
  esac
  shift
done
[ $# -ge 1 ] || usage
for pair in "$@"; do
  [[ $pair =~ ^(full|[0-9]+):q?[0-9]+$ ]] || { echo "levels_stockfish.sh: a pair is QUOLL:OPPONENT, not $pair" >&2; exit 1; }
done
find_fastchess levels_stockfish.sh "$fastchess"
[ -x "$stockfish" ] || { echo "levels_stockfish.sh: no Stockfish at $stockfish (give --stockfish PATH)" >&2; exit 1; }
[ -x "$quoll" ] || { echo "levels_stockfish.sh: no engine at $quoll (give --quoll PATH)" >&2; exit 1; }
check_match_settings
[ $((games % 2)) -eq 0 ] || { echo "levels_stockfish.sh: an even number of games" >&2; exit 1; }

mkdir -p "$out"
out=$(cd "$out" && pwd)
cd "$out"  # fastchess leaves its config.json where it runs

echo "| Quoll | opponent | games (+ = -) | expected score | score | Elo | within ± 10 % | time losses |"
echo "|---|---|---|---|---|---|---|---|"
for pair in "$@"; do
  q=${pair%%:*} s=${pair##*:}
  quoll_options=(option.Hash=16)
  [ "$q" = full ] || quoll_options+=(option.UCI_LimitStrength=true option.UCI_Elo="$q")
  if [[ $s == q* ]]; then
    name=quoll-$q-vs-quoll-${s#q}-$(date +%Y%m%d-%H%M%S)
    opponent=(-engine cmd="$quoll" name="quoll-${s#q}" option.Hash=16 option.UCI_LimitStrength=true option.UCI_Elo="${s#q}")
  else
    name=quoll-$q-vs-stockfish-$s-$(date +%Y%m%d-%H%M%S)
    opponent=(-engine cmd="$stockfish" name=stockfish option.Hash=16 option.Threads=1
      option.UCI_LimitStrength=true option.UCI_Elo="$s")
  fi
  "$fastchess" -engine cmd="$quoll" name="quoll-$q" "${quoll_options[@]}" "${opponent[@]}" \
    -each tc="$tc" -rounds $((games / 2)) -games 2 -repeat -concurrency "$concurrency" -recover \
    -openings file="$openings" format=epd order=random -pgnout file="$name.pgn" >"$name.log" 2>&1 || {
    echo "levels_stockfish.sh: fastchess failed, see $out/$name.log" >&2
    exit 1
  }
  awk -v q="$q" -v s="$s" -v losses="$(grep -c 'loses on time' "$name.pgn" || true)" '
    /^Elo:/ { elo = $2; err = $4; sub(",", "", err) }
    /^Games:/ { n = $2; w = $4; l = $6; d = $8; sub(",", "", n); sub(",", "", w); sub(",", "", l); sub(",", "", d) }
    END {
      if (n == "") { print "no result" > "/dev/stderr"; exit 1 }
      score = 100 * (w + d / 2) / n
      opponent = s ~ /^q/ ? "Quoll " substr(s, 2) : "Stockfish " s
      if (q == "full") { expected = "-"; within = "-" }
      else {
        e = 100 / (1 + 10 ^ ((substr(s, s ~ /^q/ ? 2 : 1) - q) / 400))
        expected = sprintf("%.1f %%", e)
        within = (score >= e - 10 && score <= e + 10) ? "yes" : "no"
      }
      printf "| %s | %s | %d (%d %d %d) | %s | %.1f %% | %s ± %s | %s | %d |\n", q, opponent, n, w, d, l, expected, score,
             elo, err, within, losses
    }' "$name.log"
done
