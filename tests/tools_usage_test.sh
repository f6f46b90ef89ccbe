#!/usr/bin/env bash
# Every script of tools/ (each file that starts with #!) can be run, answers
# -h and --help with its usage on standard output, and refuses an option
# and an argument it does not know with a message and a failing status, at
# once and without starting its work.
set -uo pipefail
tools_dir=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch" || exit 1  # whatever a script would start, it starts here
failures=0
fail() { echo "$1: $2"; failures=$((failures + 1)); }

scripts=0
while IFS= read -r script; do
  [ "$(head -c 2 "$script")" = '#!' ] || continue  # sourced by the scripts, not run
  scripts=$((scripts + 1))
  name=$(basename "$script")
  [ -x "$script" ] || { fail "$name" "has no run bit"; continue; }
  for help in -h --help; do
    status=0
    timeout -k 2 10 "$script" "$help" >"$scratch/out" 2>"$scratch/err" </dev/null || status=$?
    [ "$status" -eq 0 ] || fail "$name" "$help ends with status $status"
    grep -q "$name" "$scratch/out" || fail "$name" "$help prints no usage naming the script on standard output"
  done
  for unknown in --no-such-option no-such-argument; do
    status=0
    timeout -k 2 10 "$script" "$unknown" >"$scratch/out" 2>"$scratch/err" </dev/null || status=$?
    [ "$status" -ne 124 ] && [ "$status" -ne 137 ] || { fail "$name" "$unknown starts its work"; continue; }
    [ "$status" -ne 0 ] || fail "$name" "$unknown is taken (status 0)"
    [ -s "$scratch/err" ] || fail "$name" "$unknown is refused without a message on standard error"
  done
done < <(find "$tools_dir" -type f | sort)
[ "$scripts" -gt 0 ] || fail "$tools_dir" "holds no scripts"
echo "$scripts scripts, $failures faults"
[ "$failures" -eq 0 ]
