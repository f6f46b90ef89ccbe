#!/usr/bin/env bash
# An SPRT of one commit against another: both are built in folders of their
# own and play a match under fastchess until the test accepts or rejects.
#
#   tools/match/sprt.sh [options] BASE NEW
#   tools/match/sprt.sh --resume RUN
#
# BASE and NEW are commits (hashes, branches, tags) of this repository.
# Options:
#   --simplify          bounds elo0=-5 elo1=0 (a simplification), instead of
#                       elo0=0 elo1=5 (a change that should gain)
#   --elo0 E --elo1 E   other bounds
#   --tc TC             time control, default 8+0.08 (4+0.04 is fine while
#                       single changes still gain 20 Elo or more)
#   --concurrency N     games at once, default 12 (never more than 12)
#   --rounds N          game pairs at most, default 40000
#   --option NAME=VALUE an engine option for both sides (repeatable); Hash=16
#                       and Threads=1 are always set unless given here
#   --fastchess PATH    the match manager, default fastchess on the PATH,
#                       else ../shared/tools/fastchess from the repository's
#                       root; built from https://github.com/Disservin/fastchess
#                       with 'make build=release' (for any x86-64)
#   --openings PATH     default tools/openings/balanced8.epd
#   --out DIR           where builds, logs and PGN go, default ../sprt
#   --resume RUN        goes on with a test that was stopped (Ctrl-C, a
#                       reboot): RUN is its state file DIR/<run>.json (or its
#                       log); the games played so far count, and the log and
#                       PGN grow
#
# Each test writes DIR/<date>-<new>-vs-<base>.log, .pgn, .json (the state
# fastchess saves after every game) and .sprt (its bounds and clock).
# The last line printed is the result as a commit message carries it, e.g.
#   Elo 11.8 ± 6.1, LLR 2.95 [0, 5], 5214 games, 8+0.08
# This is a development tool: the tests and CI never run matches.
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
elo0=0 elo1=5 tc=8+0.08 concurrency=12 rounds=40000
fastchess=
openings=$root/tools/openings/balanced8.epd
out=$root/../sprt
resume=
options=()
# shellcheck source=tools/match/fastchess_script.sh
. "$root/tools/match/fastchess_script.sh"

while [ $# -gt 0 ]; do
  case $1 in
    --simplify) elo0=-5 elo1=0 ;;
    --elo0) elo0=$2; shift ;;
    --elo1) elo1=$2; shift ;;
    --rounds) rounds=$2; shift ;;
    --option) options+=("$2"); shift ;;
    --resume) resume=$2; shift ;;
    -h|--help) usage help ;;
    -*) match_option "$@"; shift ;;
    *) break ;;
  esac
  shift
done
if [ -n "$resume" ]; then
  [ $# -eq 0 ] || usage
else
  [ $# -eq 2 ] || usage
fi
find_fastchess sprt.sh "$fastchess"

# The last report of a log in the form a commit message carries.
summarise() {
  local log=$1 pgn=$2 summary games result timeouts
  summary=$(awk '
    /^Elo:/ { elo = $2; err = $4; sub(",", "", err) }
    /^Games:/ { games = $2; sub(",", "", games) }
    /^LLR:/ { llr = $2 }
    END { if (games != "") printf "Elo %s ± %s, LLR %s", elo, err, llr; printf "|%s", games }' "$log")
  games=${summary#*|}
  summary=${summary%|*}
  if [ -z "$games" ]; then
    echo "sprt.sh: no result in $log" >&2
    exit 1
  fi
  result=$(grep -E '^SPRT' "$log" | tail -n 1 || true)
  timeouts=$(grep -c 'loses on time' "$pgn" 2>/dev/null || true)
  echo "${result:-SPRT: no decision}; time losses in the PGN: ${timeouts:-0}"
  echo "$summary [$elo0, $elo1], $games games, $tc"
}

# Only fastchess's report lines reach the terminal; everything goes to the log.
report() { tee -a "$1" | grep --line-buffered -E '^(Elo|LLR|Games|Ptnml|Results)' || true; }

if [ -n "$resume" ]; then
  run=$resume
  for extension in .json .log .pgn .sprt; do run=${run%"$extension"}; done
  run=$(cd "$(dirname "$run")" && pwd)/$(basename "$run")
  [ -f "$run.json" ] && [ -f "$run.sprt" ] || {
    echo "sprt.sh: $run.json and $run.sprt, the state of a test, are not there" >&2
    exit 1
  }
  # The bounds and clock of the test, written when it started.
  # shellcheck source=/dev/null
  . "$run.sprt"
  echo "== resuming $run.json, tc $tc, SPRT [$elo0, $elo1], log $run.log"
  cd "$(dirname "$run")"
  "$fastchess" -config file="$run.json" | report "$run.log"
  summarise "$run.log" "$run.pgn"
  exit 0
fi

base_rev=$1 new_rev=$2

check_match_settings

mkdir -p "$out"
out=$(cd "$out" && pwd)

# Builds a commit once into $out/build-<hash>/quoll; prints the binary's path.
build() {
  local hash dir
  hash=$(git -C "$root" rev-parse --verify --quiet "$1^{commit}") || {
    echo "sprt.sh: $1 is no commit of $root" >&2
    exit 1
  }
  dir=$out/build-${hash:0:12}
  # Two tests at once may want the same build: one makes it, the other waits.
  exec {lock}>"$dir.lock"
  flock "$lock"
  if [ ! -x "$dir/build/quoll" ]; then
    rm -rf "$dir"
    mkdir -p "$dir/src"
    git -C "$root" archive "$hash" | tar -x -C "$dir/src"
    cmake -S "$dir/src" -B "$dir/build" -DQUOLL_TESTS=OFF -DQUOLL_BENCH=OFF >"$dir/cmake.log" 2>&1
    cmake --build "$dir/build" --target quoll -j "$(nproc)" >>"$dir/cmake.log" 2>&1 || {
      echo "sprt.sh: building $1 failed, see $dir/cmake.log" >&2
      exit 1
    }
  fi
  flock -u "$lock"
  echo "$dir/build/quoll"
}

base_bin=$(build "$base_rev")
new_bin=$(build "$new_rev")
base_name=base-$(git -C "$root" rev-parse --short "$base_rev")
new_name=new-$(git -C "$root" rev-parse --short "$new_rev")

engine_options=()
have() { local o; for o in "${options[@]+"${options[@]}"}"; do [ "${o%%=*}" = "$1" ] && return 0; done; return 1; }
have Hash || engine_options+=(option.Hash=16)
have Threads || engine_options+=(option.Threads=1)
for o in "${options[@]+"${options[@]}"}"; do engine_options+=("option.$o"); done
# An engine that has no Threads option is not sent one.
for bin in "$base_bin" "$new_bin"; do
  if ! printf 'uci\nquit\n' | "$bin" | grep -q '^option name Threads '; then
    engine_options=("${engine_options[@]/option.Threads=*/}")
  fi
done

stamp=$(date +%Y%m%d-%H%M%S)
run=$out/$stamp-$new_name-vs-$base_name
log=$run.log pgn=$run.pgn
printf 'elo0=%q elo1=%q tc=%q\n' "$elo0" "$elo1" "$tc" >"$run.sprt"
echo "== $new_name against $base_name, tc $tc, SPRT [$elo0, $elo1], log $log"
echo "== stopped, it goes on with: tools/match/sprt.sh --resume $run.json"

# fastchess leaves its config.json in the folder it runs in.
cd "$out"
each=(tc="$tc")
for o in "${engine_options[@]}"; do [ -n "$o" ] && each+=("$o"); done
"$fastchess" -engine cmd="$new_bin" name="$new_name" -engine cmd="$base_bin" name="$base_name" \
  -each "${each[@]}" -rounds "$rounds" -games 2 -repeat -concurrency "$concurrency" -recover \
  -openings file="$openings" format=epd order=random \
  -sprt elo0="$elo0" elo1="$elo1" alpha=0.05 beta=0.05 model=normalized \
  -pgnout file="$pgn" -config outname="$run.json" -autosaveinterval 1 | report "$log"
summarise "$log" "$pgn"
