#!/usr/bin/env bash
# Fuzzes the engine's standard input, UCI and console alike, with AFL++:
# builds the engine with AFL++'s instrumentation under AddressSanitizer and
# UndefinedBehaviorSanitizer (with the asserts of a debug build), writes a
# seed corpus of realistic sessions and a dictionary of command words, and
# runs one afl-fuzz per job for the time given. A development tool: CI does
# not run it.
#
# Searches are kept short: the seeds search a few plies or nodes, console
# searches are capped at a few thousand nodes by the fuzz target
# (tools/fuzz/fuzz_main.cpp), and a UCI search ends at its first checkup, which
# reads the input file to its end. Whatever still runs long (a deep perft,
# a bench) is cut by afl-fuzz's time-out and counted as a hang, not a crash.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(dirname "$(dirname "$here")")
minutes=30
jobs=2
out=""
build=""
replay=()

usage() {
    cat <<EOF
usage: tools/fuzz/fuzz.sh [-t MINUTES] [-j JOBS] [-o DIR] [-b DIR]
       tools/fuzz/fuzz.sh -r FILE... [-b DIR]
  -t MINUTES  how long to fuzz (default $minutes)
  -j JOBS     afl-fuzz processes, one core each (default $jobs)
  -o DIR      the fuzzer's work folder: seeds, dictionary, findings
              (default BUILD/fuzz; an existing one is resumed)
  -b DIR      the build folder of the instrumented engine (default build-fuzz)
  -r FILE...  runs the fuzz target on each file (a crash or hang found) and
              shows what it prints and how it ends
EOF
}

for arg in "$@"; do
    [ "$arg" != --help ] || { usage; exit 0; }
done
while getopts "t:j:o:b:rh" flag; do
    case $flag in
        t) minutes=$OPTARG ;;
        j) jobs=$OPTARG ;;
        o) out=$OPTARG ;;
        b) build=$OPTARG ;;
        r) replay=(replay) ;;
        h) usage; exit 0 ;;
        *) usage >&2; exit 2 ;;
    esac
done
shift $((OPTIND - 1))
if [ ${#replay[@]} -eq 0 ] && [ $# -gt 0 ]; then
    echo "fuzz.sh: unknown argument $1 (files to run are given after -r)" >&2
    usage >&2
    exit 2
fi
build=${build:-$source_dir/build-fuzz}
out=${out:-$build/fuzz}

command -v afl-fuzz >/dev/null || { echo "afl-fuzz not found (apt-get install afl++)" >&2; exit 2; }
if command -v afl-clang-fast++ >/dev/null; then
    cc=afl-clang-fast cxx=afl-clang-fast++
elif command -v afl-g++-fast >/dev/null; then
    cc=afl-gcc-fast cxx=afl-g++-fast
else
    echo "no AFL++ compiler (afl-clang-fast++ or afl-g++-fast) found" >&2
    exit 2
fi

# The sanitizers abort on the first fault, so that afl-fuzz sees a crash.
export ASAN_OPTIONS=abort_on_error=1:symbolize=0:detect_leaks=0:allocator_may_return_null=1
export UBSAN_OPTIONS=halt_on_error=1:abort_on_error=1:print_stacktrace=1

echo "== building the fuzz target with $cxx in $build"
CC=$cc CXX=$cxx cmake -S "$source_dir" -B "$build" -DCMAKE_BUILD_TYPE=None -DCMAKE_CXX_FLAGS="-O1 -g" \
    -DQUOLL_SANITIZE=ON -DQUOLL_FUZZ=ON -DQUOLL_TESTS=OFF -DQUOLL_BENCH=OFF >/dev/null
cmake --build "$build" --target quoll_fuzz -j "$jobs" >/dev/null
target=$build/quoll_fuzz

if [ ${#replay[@]} -gt 0 ]; then
    mkdir -p "$out/run"
    for file in "$@"; do
        file=$(realpath "$file")
        echo "== $file"
        status=0
        # Symbolized reports for a person, in the fuzzer's working folder.
        (cd "$out/run" && ASAN_OPTIONS=detect_leaks=0 timeout 20 "$target" <"$file") || status=$?
        echo "== exit status $status"
    done
    exit 0
fi

mkdir -p "$out/seeds" "$out/run"
syzygy=$source_dir/tests/data/syzygy

# Sessions as GUIs, match managers and people hold them.
seed() { printf '%s\n' "${@:2}" >"$out/seeds/$1"; }
seed uci-game uci isready ucinewgame "position startpos" "go depth 2" \
    "position startpos moves e2e4 e7e5 g1f3" "go nodes 800" "position startpos moves e2e4 e7e5 g1f3 b8c6 f1b5" \
    "go wtime 1000 btime 1000 winc 10 binc 10 depth 2" quit
seed uci-options uci "setoption name Hash value 16" "setoption name MultiPV value 3" \
    "setoption name Move Overhead value 10" "setoption name Clear Hash" "setoption name OwnBook value false" \
    "setoption name UCI_AnalyseMode value true" isready \
    "position fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1 moves e1g1" \
    "go depth 2 searchmoves e2a6 d5e6 g2h3" "setoption name MultiPV value 1" "go nodes 500 movestogo 5 wtime 900 btime 900"
seed uci-ponder uci "setoption name Ponder value true" "position startpos moves d2d4" \
    "go ponder wtime 2000 btime 2000 winc 20 binc 20 depth 2" isready ponderhit \
    "position startpos moves d2d4 d7d5" "go infinite depth 1" isready stop \
    "go movetime 50 depth 1" "go mate 1 depth 2"
seed uci-strength uci "setoption name UCI_LimitStrength value true" "setoption name UCI_Elo value 1200" \
    "position fen 4r1k1/3b1ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1" "go nodes 1500" \
    "setoption name UCI_LimitStrength value false" "go depth 0"
seed uci-tablebases uci "setoption name SyzygyPath value $syzygy" "setoption name SyzygyProbeDepth value 1" \
    "setoption name Syzygy50MoveRule value true" "position fen 8/8/8/8/8/2k5/8/KQ5r w - - 0 1" "go depth 3" \
    "position fen 8/2k5/4K3/8/8/5n2/6R1/8 b - - 50 70" "setoption name MultiPV value 2" "go depth 2" \
    "setoption name SyzygyPath value <empty>" "go depth 1"
seed uci-refused uci "position fen 8/8/8/8/8/8/8/8 w - - 0 1" "position startpos moves e2e4 e7e4" \
    "position moves fen" "setoption name Hash value banana" "setoption name NoSuch value 1" "goat depth 1" \
    "position fen 7k/6Q1/6K1/8/8/8/8/8 b - - 0 1" "go depth 2" "position fen 7k/5Q2/6K1/8/8/8/8/8 b - - 0 1" "go"
seed uci-without-uci isready "setoption name MultiPV value 2" ucinewgame "position startpos moves g1f3" "go depth 2"
seed console-game "sd 2" e4 Nf3 "board on" Bc4 "board off" undo undo d d4 getfen eval go new \
    "setboard r3k2r/8/8/8/4Pp2/8/8/R3K2R b Kq e3 0 20" "fxe3" "O-O-O" board version help
seed console-settings "hash 16" "hash abc" "st 1" "sd 3" "sd 0" "elo 1200" elo "elo off" "board sideways" \
    "perft 2" "divide 1" "pawndiv 1" "perft x" "bench x" "tb" "tb off" "epdtest" "epdtest /nonexistent" \
    "setboard 8/P6k/8/8/8/8/6p1/K7 w - - 0 1" "a8=Q" "e7e8q" "xyz" "Nbd2" go
seed console-game-end "setboard 7k/8/6K1/8/8/8/8/5Q2 w - - 0 1" Qf7 undo "Qf8#" new "sd 1" \
    "setboard 1R6/8/8/2B5/2K5/8/8/k7 w - - 0 1" Kd4 Kc4 Kd4 Kc4 "setboard 7k/8/6K1/8/8/8/8/5Q2 w - - 99 80" Qf2 \
    "tb $syzygy" "setboard 8/8/8/8/8/2k5/8/KQ5r w - - 0 1" eval go
seed console-play "sd 1" hint analyze "" e4 moves "level 40 5" e5 level "time 0:01 1" d4 "time off" resign \
    undo moves "loadpgn /nonexistent" Nf9 e9 analyze stop
seed console-to-uci "sd 1" e4 uci "position startpos moves e2e4" "go depth 1" quit

# The words of both protocols, the option names and pieces of moves and FENs.
words=(uci isready ucinewgame position startpos fen moves go setoption name value stop ponderhit quit debug
       register wtime btime winc binc movestogo movetime depth nodes mate infinite ponder searchmoves
       Hash "Clear Hash" OwnBook Ponder MultiPV "Move Overhead" "Reset Timer On Ponderhit" UCI_AnalyseMode
       UCI_LimitStrength UCI_Elo SyzygyPath SyzygyProbeDepth SyzygyProbeLimit Syzygy50MoveRule "<empty>"
       true false help version new setboard getfen board on off elo sd st hash undo eval perft divide
       pawndiv epdtest tb hint analyze level time resign loadpgn d e2e4 e7e5 e7e8q a7a8n e1g1 e8c8 O-O O-O-O Nf3 exd5 "=Q" Qh4e1 "#" "+"
       KQkq " w " " b " " - " " 0 1" /8/ 8/8/8/8 rnbqkbnr PPPPPPPP "$syzygy")
: >"$out/dictionary"
for w in "${words[@]}"; do printf '"%s"\n' "$w" >>"$out/dictionary"; done

# In a folder of its own: no book.bin is opened, and nothing is written
# beside the sources.
cd "$out/run"
export AFL_SKIP_CPUFREQ=1 AFL_NO_AFFINITY=1 AFL_NO_UI=1
seconds=$((minutes * 60))
input=$out/seeds
[ -d "$out/findings/main/queue" ] && input=-  # resume
pids=()
for ((i = 0; i < jobs; ++i)); do
    role=(-S "second$i")
    [ "$i" -eq 0 ] && role=(-M main)
    afl-fuzz -i "$input" -o "$out/findings" "${role[@]}" -x "$out/dictionary" -t 1000 -m none -V "$seconds" \
        -- "$target" >"$out/afl-$i.log" 2>&1 &
    pids+=($!)
done
echo "== fuzzing with $jobs jobs for $minutes minutes; logs in $out/afl-*.log"
status=0
for pid in "${pids[@]}"; do wait "$pid" || status=$?; done

echo "== findings"
for dir in "$out"/findings/*/; do
    name=$(basename "$dir")
    stats=$dir/fuzzer_stats
    [ -f "$stats" ] || continue
    execs=$(sed -n 's/^execs_done *: //p' "$stats")
    paths=$(sed -n 's/^corpus_count *: //p' "$stats")
    crashes=$(find "$dir/crashes" -type f -name 'id:*' 2>/dev/null | wc -l)
    hangs=$(find "$dir/hangs" -type f -name 'id:*' 2>/dev/null | wc -l)
    echo "$name: $execs runs, $paths inputs in the corpus, $crashes crashes, $hangs hangs"
done
found=$(find "$out"/findings/*/crashes -type f -name 'id:*' 2>/dev/null | wc -l)
if [ "$found" -gt 0 ]; then
    echo "crashes in $out/findings/*/crashes; replay them with: tools/fuzz/fuzz.sh -r FILE"
    exit 1
fi
exit $status
