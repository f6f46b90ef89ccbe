#!/usr/bin/env python3
"""Speed and time to depth of a UCI engine at several thread counts, on the
bench positions: what Lazy SMP buys on this machine.

    tools/measure/smp_scaling.py [--engine build/quoll] [--threads 1,4] [--depth 14]
                         [--movetime 2000] [--positions FILE] [--hash 64]

For each position and thread count the engine starts a new game and
searches go movetime (nodes per second from its last info line), then,
after another new game, go depth (the wall time until bestmove). The
positions are the bench command's, read from src/search/bench.cpp, or one
FEN a line from --positions. It prints, per thread count, the median
speed and its ratio to the first count, and the median ratio of the times
to depth. A benchmark, not a test: it needs an idle machine (pin it with
taskset to cores nothing else uses)."""
import argparse
import os
import re
import statistics
import subprocess
import sys
import time


def bench_positions(root):
    path = os.path.join(root, "src", "search", "bench.cpp")
    try:
        text = open(path).read()
    except OSError:
        sys.exit(f"cannot read {path}; give --positions FILE")
    body = text[text.index("bench_positions[]"):]
    body = body[: body.index("};")]
    return re.findall(r'"([^"]+)"', body)


class Engine:
    def __init__(self, path, threads, hash_mb):
        self.p = subprocess.Popen([path], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1)
        self.send("uci")
        self.wait("uciok")
        self.send(f"setoption name Threads value {threads}")
        self.send(f"setoption name Hash value {hash_mb}")
        self.send("setoption name OwnBook value false")
        self.ready()

    def send(self, line):
        self.p.stdin.write(line + "\n")
        self.p.stdin.flush()

    def wait(self, prefix, seen=None):
        while True:
            line = self.p.stdout.readline()
            if not line:
                sys.exit("the engine ended")
            if seen is not None:
                seen.append(line)
            if line.startswith(prefix):
                return line

    def ready(self):
        self.send("isready")
        self.wait("readyok")

    def search(self, fen, go):
        self.send("ucinewgame")
        self.ready()
        self.send(f"position fen {fen}")
        seen = []
        start = time.monotonic()
        self.send(go)
        self.wait("bestmove", seen)
        return time.monotonic() - start, seen

    def quit(self):
        self.send("quit")
        self.p.wait()


def last_nps(lines):
    for line in reversed(lines):
        words = line.split()
        if "nps" in words:
            return int(words[words.index("nps") + 1])
    return 0


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--engine", default="build/quoll")
    p.add_argument("--threads", default="1,4")
    p.add_argument("--depth", type=int, default=14)
    p.add_argument("--movetime", type=int, default=2000)
    p.add_argument("--positions", default=None)
    p.add_argument("--hash", type=int, default=64)
    a = p.parse_args()

    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    fens = [l.strip() for l in open(a.positions) if l.strip()] if a.positions else bench_positions(root)
    counts = [int(t) for t in a.threads.split(",")]
    nps = {t: [] for t in counts}
    ttd = {t: [] for t in counts}
    for t in counts:
        e = Engine(a.engine, t, a.hash)
        for fen in fens:
            _, seen = e.search(fen, f"go movetime {a.movetime}")
            nps[t].append(last_nps(seen))
            seconds, _ = e.search(fen, f"go depth {a.depth}")
            ttd[t].append(seconds)
        e.quit()
        print(f"threads {t}: median nps {statistics.median(nps[t]):.0f}, "
              f"median time to depth {a.depth} {statistics.median(ttd[t]):.3f} s", flush=True)
    base = counts[0]
    for t in counts[1:]:
        speed = [n / b for n, b in zip(nps[t], nps[base]) if b > 0]
        times = [s / b for s, b in zip(ttd[t], ttd[base]) if b > 0]
        print(f"threads {t} against {base}: nps x{statistics.median(speed):.2f} (median of {len(speed)} positions), "
              f"time to depth {a.depth} x{statistics.median(times):.2f} (median), "
              f"total time x{sum(ttd[t]) / sum(ttd[base]):.2f}")


if __name__ == "__main__":
    main()
