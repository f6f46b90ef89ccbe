#!/usr/bin/env bash
# The engine with the Syzygy tables of tests/data/syzygy against itself
# without them, from the won and drawn four-man endings of
# tools/match/tb_endings.fen, each played twice with the colours swapped, every
# move a search of a fixed number of nodes. Exits 1 when the side with the
# tables ends any game below the tables' result.
#
#   tools/match/tb_match.sh [nodes a move (default 20000)] [games at once (default 4)]
set -euo pipefail

usage() { sed -n '2,/^set -euo/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//'; }
case ${1:-} in
  -h | --help) usage; exit 0 ;;
esac
if [ $# -gt 2 ] || ! [[ ${1:-1} =~ ^[1-9][0-9]*$ && ${2:-1} =~ ^[1-9][0-9]*$ ]]; then
  echo "tb_match.sh: the arguments are two counts, not: $*" >&2
  usage >&2
  exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
nodes=${1:-20000}
jobs=${2:-4}
match=$here/../../build/quoll_match
engine=$here/../../build/quoll
tables=$(cd "$here/../../tests/data/syzygy" && pwd)
endings=$here/tb_endings.fen
[ -x "$match" ] || { echo "tb_match.sh: no match program at $match" >&2; exit 1; }

# Without the tables loaded the match would be the engine against itself.
loaded=$(printf 'uci\nsetoption name SyzygyPath value %s\nisready\nquit\n' "$tables" | "$engine" |
  grep '^info string Syzygy' || true)
echo "${loaded:-no tables: is the engine built with tablebase support?}"
[[ $loaded =~ Syzygy:\ [1-9][0-9]*\ tables\ found ]] || exit 1

games=$((2 * $(grep -cEv '^[[:space:]]*(#|$)' "$endings")))
status=0
out=$("$match" --openings "$endings" --games "$games" --nodes "$nodes" -j "$jobs" \
  --a-name tables --a "setoption name SyzygyPath value $tables" --b-name plain 2>&1) || status=$?
printf '%s\n' "$out"
[ "$status" -eq 0 ] || exit "$status"
grep -q '^expected results: .*, better for plain 0$' <<<"$out"
