# Sourced by the scripts that play under the match manager fastchess
# (sprt.sh, levels_stockfish.sh): their usage text, the options they share,
# the checks of those options, and where fastchess is found.

# The comment at the top of the script: on standard output for usage help,
# else on standard error with status 2.
usage() {
  local text
  text=$(sed -n '2,/^set -euo/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//')
  [ "${1:-}" = help ] && { echo "$text"; exit 0; }
  echo "$text" >&2
  exit 2
}

# match_option OPTION VALUE sets the variable of an option every such script
# takes (--fastchess, --openings, --tc, --concurrency, --out); any other
# option is refused with the usage text.
match_option() {
  case $1 in
    --fastchess) fastchess=$2 ;;
    --openings) openings=$2 ;;
    --tc) tc=$2 ;;
    --concurrency) concurrency=$2 ;;
    --out) out=$2 ;;
    *) echo "$(basename "$0"): unknown option $1" >&2; usage ;;
  esac
}

# The openings are there and a count of at most 12 games runs at once (the
# machine's match cores); else it says which and exits.
check_match_settings() {
  local script
  script=$(basename "$0")
  [ -f "$openings" ] || { echo "$script: the openings are expected at $openings (give --openings PATH)" >&2; exit 1; }
  [[ $concurrency =~ ^[1-9][0-9]*$ ]] || { echo "$script: --concurrency takes a count of games, not $concurrency" >&2; exit 1; }
  [ "$concurrency" -le 12 ] || { echo "$script: at most 12 games at once" >&2; exit 1; }
}

# find_fastchess SCRIPT GIVEN sets fastchess to the program to run: GIVEN
# (the script's --fastchess PATH) when not empty, else fastchess on the
# PATH, else ../shared/tools/fastchess beside the repository ($root). When
# that is missing or cannot run here, it says in one line where fastchess
# comes from and exits.
find_fastchess() {
  local script=$1
  fastchess=$2
  if [ -z "$fastchess" ]; then
    fastchess=$(command -v fastchess || true)
    [ -n "$fastchess" ] || fastchess=$root/../shared/tools/fastchess
  fi
  local how="build it from https://github.com/Disservin/fastchess with 'make build=release' (for any x86-64) and give --fastchess PATH"
  if [ ! -x "$fastchess" ]; then
    echo "$script: no match manager at $fastchess: $how" >&2
    exit 1
  fi
  if ! "$fastchess" -version >/dev/null 2>&1; then
    echo "$script: $fastchess does not run on this machine: $how" >&2
    exit 1
  fi
}
