#!/usr/bin/env python3
"""Time from sending stop to the bestmove line, for a UCI engine searching
go infinite: the answer must come at once at any speed and thread count.

    tools/measure/stop_latency.py [--engine build/quoll] [--trials 20] [--depth 8]
                          [--option 'Threads=4' ...]

Each trial searches the start position (or --fen) to the given depth of
its info lines, sends stop and measures until bestmove; the figures are in
milliseconds. A benchmark, not a test: it needs an idle machine."""
import argparse
import statistics
import subprocess
import sys
import time


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--engine", default="build/quoll")
    p.add_argument("--trials", type=int, default=20)
    p.add_argument("--depth", type=int, default=8, help="info depth reached before the stop")
    p.add_argument("--fen", default=None)
    p.add_argument("--option", action="append", default=[], help="NAME=VALUE, sent as setoption")
    a = p.parse_args()

    e = subprocess.Popen([a.engine], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1)

    def send(line):
        e.stdin.write(line + "\n")
        e.stdin.flush()

    def wait_for(prefix):
        while True:
            line = e.stdout.readline()
            if not line:
                sys.exit("the engine ended")
            if line.startswith(prefix):
                return line

    send("uci")
    wait_for("uciok")
    for o in a.option:
        name, _, value = o.partition("=")
        send(f"setoption name {name} value {value}")
    position = f"position fen {a.fen}" if a.fen else "position startpos"
    times = []
    for _ in range(a.trials):
        send("ucinewgame")
        send("isready")
        wait_for("readyok")
        send(position)
        send("go infinite")
        wait_for(f"info depth {a.depth} ")
        start = time.perf_counter()
        send("stop")
        wait_for("bestmove")
        times.append((time.perf_counter() - start) * 1000.0)
    send("quit")
    e.wait()
    times.sort()
    print(f"stop to bestmove over {len(times)} trials: median {statistics.median(times):.2f} ms, "
          f"max {times[-1]:.2f} ms, min {times[0]:.2f} ms")


if __name__ == "__main__":
    main()
