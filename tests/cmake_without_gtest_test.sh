#!/usr/bin/env bash
# Configures the project as on a machine without GoogleTest: the engine's
# build must still be generated, with one line saying the tests are not
# built, and ctest must name what the tests need.
set -euo pipefail
source_dir=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "without GoogleTest: $*"; cat "$dir/configure.log" 2>/dev/null; exit 1; }

check() {  # a build folder and the cmake arguments that hide GoogleTest
  local build=$dir/$1
  shift
  cmake -S "$source_dir" -B "$build" -DQUOLL_BENCH=OFF "$@" >"$dir/configure.log" 2>&1 || fail "cmake failed"
  [ "$(grep -c 'GoogleTest not found: the tests are not built' "$dir/configure.log")" -eq 1 ] ||
    fail "no one-line message"
  cmake --build "$build" --target help >"$dir/targets.log"
  grep -qx '\.\.\. quoll' "$dir/targets.log" || fail "no quoll target"
  local status=0
  ctest --test-dir "$build" --output-on-failure >"$dir/ctest.log" 2>&1 || status=$?
  [ $status -ne 0 ] || fail "ctest passed without the tests"
  grep -q 'The tests need GoogleTest: sudo apt-get install libgtest-dev' "$dir/ctest.log" ||
    fail "ctest does not name what the tests need"
}
check installed -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON
check from-source -DQUOLL_GTEST_FROM_SOURCE=ON -DQUOLL_GTEST_SOURCE_DIR="$dir/none"
