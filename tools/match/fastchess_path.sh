# Sourced by the scripts that play under the match manager fastchess.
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
