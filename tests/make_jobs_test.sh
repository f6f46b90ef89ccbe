#!/usr/bin/env bash
# The testers' build, make -j N EXE=path CXX=compiler, runs at most N
# compilers at once and says nothing of the jobserver. The compiler given
# stands in for the real one while the engine's files are built: it counts
# the compilers running at once and writes empty files; CMake's own probes
# of the compiler (in CMakeFiles, or outside the build folder) get the
# real one.
set -euo pipefail
source_dir=$1 compiler=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
unset MAKEFLAGS MFLAGS MAKELEVEL  # a build of its own, not part of any make that runs the tests

cat >"$dir/cxx" <<EOF
#!/usr/bin/env bash
case \$PWD in
  "$dir"/build-*/CMakeFiles/* | "$dir"/build-*/CMakeFiles) exec "$compiler" "\$@" ;;
  "$dir"/build-*) ;;
  *) exec "$compiler" "\$@" ;;
esac
count() {  # adds \$1 to the compilers running, and keeps the most seen
  exec {lock}>"$dir/lock"
  flock "\$lock"
  local now=\$((\$(cat "$dir/running" 2>/dev/null || echo 0) + \$1))
  echo "\$now" >"$dir/running"
  [ "\$now" -le "\$(cat "$dir/most" 2>/dev/null || echo 0)" ] || echo "\$now" >"$dir/most"
  flock -u "\$lock"
}
count 1
sleep 0.2
out=
while [ \$# -gt 0 ]; do
  case \$1 in -o) out=\$2; shift ;; esac
  shift
done
[ -z "\$out" ] || : >"\$out"
count -1
EOF
chmod +x "$dir/cxx"

status=0
for jobs in 1 3; do
  rm -f "$dir/running" "$dir/most"
  if ! make -C "$source_dir" -j "$jobs" EXE="$dir/quoll-$jobs" CXX="$dir/cxx" BUILD_DIR="$dir/build-$jobs" \
    >"$dir/make.log" 2>&1; then
    echo "make -j $jobs failed:"
    tail -n 30 "$dir/make.log"
    exit 1
  fi
  most=$(cat "$dir/most" 2>/dev/null || echo 0)
  echo "make -j $jobs: at most $most compilers at once"
  [ -f "$dir/quoll-$jobs" ] || { echo "make -j $jobs left no engine at EXE"; status=1; }
  if [ "$most" -gt "$jobs" ] || [ "$most" -lt 1 ]; then
    echo "make -j $jobs ran $most compilers at once"
    status=1
  fi
  if [ "$jobs" -gt 1 ] && [ "$most" -lt 2 ]; then
    echo "make -j $jobs never ran two compilers at once"
    status=1
  fi
  if grep -i 'jobserver' "$dir/make.log"; then
    echo "make -j $jobs warns about the jobserver"
    status=1
  fi
done
exit $status
