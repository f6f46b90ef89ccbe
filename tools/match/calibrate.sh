#!/usr/bin/env bash
# Measures the strength levels of a levels table by self-play and writes a
# markdown table of the expected against the measured score and Elo
# difference. Each level plays the anchor (the table's first line) and the
# level above it, with quoll_match.
set -euo pipefail

usage() {
  cat <<'USAGE'
usage: tools/match/calibrate.sh [options]
  -l FILE   levels table (default tools/match/levels.txt)
  -t TC     clock per side in ms, BASE+INC (default 2000+20)
  -g N      games per pair (default 200)
  -j N      games played at once (default 4)
  -x MS     time a side may exceed its clock (default 100)
  -m PATH   quoll_match program (default build/quoll_match)
  -e CMD    engine command (default: the quoll beside quoll_match)
  -o FILE   write the table there as well as to standard output
  -k DIR    keep each match's output in DIR
  -p A:B    play only the pair of levels A and B (may be given many times),
            e.g. -p elo1800:full -t 10000+100 for a check at the longer clock
USAGE
}

here=$(cd "$(dirname "$0")" && pwd)
levels_file=$here/levels.txt
tc=2000+20
games=200
jobs=4
overrun=100
match=$here/../../build/quoll_match
engine=
out=
logs=
only=()
for arg in "$@"; do
  [ "$arg" != --help ] || { usage; exit 0; }
done
while getopts "l:t:g:j:x:m:e:o:k:p:h" opt; do
  case $opt in
    l) levels_file=$OPTARG ;;
    t) tc=$OPTARG ;;
    g) games=$OPTARG ;;
    j) jobs=$OPTARG ;;
    x) overrun=$OPTARG ;;
    m) match=$OPTARG ;;
    e) engine=$OPTARG ;;
    o) out=$OPTARG ;;
    k) logs=$OPTARG ;;
    p) only+=("$OPTARG") ;;
    h) usage; exit 0 ;;
    *) usage >&2; exit 1 ;;
  esac
done
shift $((OPTIND - 1))
if [ $# -gt 0 ]; then
  echo "calibrate.sh: unknown argument $1" >&2
  usage >&2
  exit 1
fi
[ -x "$match" ] || { echo "calibrate.sh: no match program at $match" >&2; exit 1; }
[ -n "$logs" ] && mkdir -p "$logs"

# The levels: names, ratings and option lines ('|'-separated), in file order.
names=() ratings=() options=()
while IFS= read -r line || [ -n "$line" ]; do
  case $line in '#'* | '') continue ;; esac
  head=${line%%|*}
  opts=
  [ "$head" != "$line" ] && opts=${line#*|}
  read -r name rating extra <<<"$head"
  if [ -z "${rating:-}" ] || [ -n "${extra:-}" ] || ! [[ $rating =~ ^[0-9]+$ ]]; then
    echo "calibrate.sh: bad level line: $line" >&2
    exit 1
  fi
  names+=("$name") ratings+=("$rating") options+=("$opts")
done <"$levels_file"
[ ${#names[@]} -ge 2 ] || { echo "calibrate.sh: $levels_file needs an anchor and a level" >&2; exit 1; }

# The quoll_match arguments of one side: --a or --b before each option line.
side_arguments() {
  local flag=$1 opts=$2 part
  local IFS='|'
  for part in $opts; do
    part=$(sed -e 's/^[[:space:]]*//' -e 's/[[:space:]]*$//' <<<"$part")
    [ -n "$part" ] && printf '%s\0%s\0' "$flag" "$part"
  done
  return 0
}

# An option the engine does not offer would be dropped without a word and
# the level would play at full strength: refuse the table instead.
offered=$(printf 'uci\nquit\n' | ${engine:-$(dirname "$match")/quoll} 2>/dev/null | sed -n 's/^option name \(.*\) type .*/\1/p')
for opts in "${options[@]}"; do
  while IFS= read -r -d '' word; do
    [[ $word =~ ^setoption\ name\ (.*)\ value\  ]] || continue
    if ! grep -qxF "${BASH_REMATCH[1]}" <<<"$offered"; then
      echo "calibrate.sh: the engine offers no option ${BASH_REMATCH[1]}" >&2
      exit 1
    fi
  done < <(side_arguments -- "$opts")
done

# The pairs: each level against the anchor, and each against the one above
# it where that is not the anchor.
pairs=()
for ((i = 1; i < ${#names[@]}; i++)); do
  pairs+=("$i 0")
  [ "$i" -ge 2 ] && pairs+=("$i $((i - 1))")
done
if [ ${#only[@]} -gt 0 ]; then
  chosen=()
  for want in "${only[@]}"; do
    found=
    for pair in "${pairs[@]}"; do
      read -r a b <<<"$pair"
      [ "$want" = "${names[a]}:${names[b]}" ] && chosen+=("$pair") && found=1
    done
    [ -n "$found" ] || { echo "calibrate.sh: no pair $want in $levels_file" >&2; exit 1; }
  done
  pairs=("${chosen[@]}")
fi

table="| level | opponent | rating difference | expected score | measured score | expected Elo | measured Elo | games (+ = -) | time losses, faults | within ±70 |
|---|---|---|---|---|---|---|---|---|---|"
status=0
for pair in "${pairs[@]}"; do
  read -r a b <<<"$pair"
  args=(--a-name "${names[a]}" --b-name "${names[b]}" --games "$games" --tc "$tc" -j "$jobs" --overrun "$overrun")
  [ -n "$engine" ] && args+=(--a-cmd "$engine" --b-cmd "$engine")
  while IFS= read -r -d '' word; do args+=("$word"); done < <(side_arguments --a "${options[a]}"; side_arguments --b "${options[b]}")
  log=${logs:+$logs/${names[a]}-vs-${names[b]}.log}
  log=${log:-/dev/null}
  echo "== ${names[a]} vs ${names[b]}" >&2
  match_status=0
  result=$("$match" "${args[@]}" 2>&1 | tee "$log" | grep '^summary: ') || match_status=$?
  [ -n "$result" ] || { echo "calibrate.sh: no summary from ${names[a]} vs ${names[b]}" >&2; exit 1; }
  echo "$result" >&2
  [ $match_status -eq 0 ] || status=2
  # summary: A vs B, games N, wins W, draws D, losses L, score S %, Elo E +/- M, losses on time T, faults F
  field() { sed -E "s/.*[ ,]$1 ([-+0-9.]+).*/\1/" <<<"$result"; }
  n=$(field games) w=$(field wins) d=$(field draws) l=$(field losses) score=$(field score)
  t=$(sed -E 's/.*losses on time ([0-9]+).*/\1/' <<<"$result") f=$(field faults)
  elo=$(sed -E 's/.*Elo ([^,]+),.*/\1/' <<<"$result")
  diff=$((ratings[a] - ratings[b]))
  row=$(awk -v diff="$diff" -v score="$score" -v elo="$elo" 'BEGIN {
    expected = 100 / (1 + 10 ^ (-diff / 400))
    split(elo, e, " ")
    within = (e[1] ~ /inf/) ? "no" : ((e[1] - diff <= 70 && diff - e[1] <= 70) ? "yes" : "no")
    printf "%+d | %.1f %% | %.1f %% | %+d | %s | ", diff, expected, score, diff, elo
    printf "%s", within
  }')
  within=${row##*| }
  row=${row% | *}
  table+=$'\n'"| ${names[a]} | ${names[b]} | $row | $n ($w $d $l) | $t, $f | $within |"
done

header="Levels of $(basename "$levels_file") at $tc ms, $games games a pair"
printf '%s\n\n%s\n' "$header" "$table"
[ -n "$out" ] && printf '%s\n\n%s\n' "$header" "$table" >"$out"
exit $status
