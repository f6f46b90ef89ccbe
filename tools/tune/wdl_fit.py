#!/usr/bin/env python3
"""Fits Quoll's win-rate model to the positions of its own games.

    tools/tune/wdl_fit.py DATA [DATA ...] [--limit N]

DATA are files of quoll_datagen: its text lines (tools/data/positions.h), "FEN |
score | result", score the search's score from white's side, or its 32-byte
records (tools/data/packed_position.h) in a file named *.bin, of which the
positions in check or with a capture or promotion for best move are left out
(the positions the text format keeps). The model gives the side to move
with score s (in the engine's own centipawns) and material m on the board
(pawns 1, knights and bishops 3, rooks 5, queens 9, counted for both sides,
kept within 17 to 78) the chances

    win  = 1 / (1 + exp(-(s - a(m)) / b(m)))
    loss = 1 / (1 + exp(-(-s - a(m)) / b(m)))
    draw = 1 - win - loss

with a and b cubic polynomials in m / 58. a(m) is the score at which the
side to move wins half its games at material m. The script fits a and b by
maximum likelihood in each material bin, then the polynomials to the bins
(weighted by their positions), prints the figures of each bin and the
constants of src/eval/wdl.cpp, among them the reference material for
normalised scores, the median material of the positions (half of the
positions have at most that much), and a at that material.

Python 3 without third-party packages.
"""
import argparse
import math
import os
import struct
import sys
from collections import defaultdict

VALUES = {"p": 1, "n": 3, "b": 3, "r": 5, "q": 9}
M_LOW, M_HIGH, M_REF = 17, 78, 58
SCORE_STEP, SCORE_LIMIT = 10, 2000


def material(fen):
    return sum(VALUES.get(c.lower(), 0) for c in fen.split(" ", 1)[0])


PIECE_VALUES = [0, 1, 3, 3, 5, 9, 0, 0]  # by piece type, the record's low three bits
RECORD = struct.Struct("<Q16shBBBBBB")


def packed_positions(path):
    """(material, white's score, white's result) of the records of a file."""
    with open(path, "rb") as f:
        data = f.read()
    for i in range(0, len(data) - RECORD.size + 1, RECORD.size):
        occupancy, pieces, score, side_ep, _, _, result, flags, _ = RECORD.unpack_from(data, i)
        if flags & 3:  # in check, or a noisy best move
            continue
        count = bin(occupancy).count("1")
        m = sum(PIECE_VALUES[(pieces[k // 2] >> (4 * (k & 1))) & 7] for k in range(count))
        yield m, -score if side_ep & 0x80 else score, result / 2.0


def text_positions(path):
    with open(path) as f:
        for line in f:
            if not line or line[0] == "#":
                continue
            parts = line.rstrip("\n").split(" | ")
            if len(parts) != 3:
                continue
            yield material(parts[0]), int(parts[1]), float(parts[2])


def read(paths, limit):
    # counts[m][bucket] = [wins, draws, losses] of white, by rounded score
    counts = defaultdict(lambda: defaultdict(lambda: [0, 0, 0]))
    n = 0
    for path in paths:
        positions = packed_positions(path) if path.endswith(".bin") else text_positions(path)
        for m, score, result in positions:
            if abs(score) > SCORE_LIMIT:
                continue
            m = min(max(m, M_LOW), M_HIGH)
            bucket = int(round(score / SCORE_STEP)) * SCORE_STEP
            counts[m][bucket][0 if result == 1.0 else 1 if result == 0.5 else 2] += 1
            n += 1
            if limit and n >= limit:
                return counts, n
    return counts, n


def sigmoid(x):
    if x < -60:
        return 0.0
    if x > 60:
        return 1.0
    return 1.0 / (1.0 + math.exp(-x))


def log_likelihood(cells, a, b):
    total = 0.0
    for s, (w, d, l) in cells:
        pw = sigmoid((s - a) / b)
        pl = sigmoid((-s - a) / b)
        pd = max(1.0 - pw - pl, 1e-12)
        total += w * math.log(max(pw, 1e-12)) + d * math.log(pd) + l * math.log(max(pl, 1e-12))
    return total


def fit_bin(cells):
    """(a, b) of most likelihood, by a coordinate search that halves its steps."""
    a, b = 100.0, 60.0
    best = log_likelihood(cells, a, b)
    step = 32.0
    while step > 0.05:
        moved = False
        for da, db in ((step, 0), (-step, 0), (0, step), (0, -step)):
            na, nb = a + da, b + db
            if nb <= 1:
                continue
            v = log_likelihood(cells, na, nb)
            if v > best:
                a, b, best, moved = na, nb, v, True
        if not moved:
            step /= 2
    return a, b


def solve(matrix, vector):
    """Gaussian elimination for a small system."""
    n = len(vector)
    m = [row[:] + [vector[i]] for i, row in enumerate(matrix)]
    for c in range(n):
        p = max(range(c, n), key=lambda r: abs(m[r][c]))
        m[c], m[p] = m[p], m[c]
        for r in range(n):
            if r != c:
                f = m[r][c] / m[c][c]
                for k in range(c, n + 1):
                    m[r][k] -= f * m[c][k]
    return [m[i][n] / m[i][i] for i in range(n)]


def fit_cubic(xs, ys, ws):
    # coefficients c0..c3 of c0 x^3 + c1 x^2 + c2 x + c3
    powers = [3, 2, 1, 0]
    matrix = [[sum(w * x ** (pi + pj) for x, w in zip(xs, ws)) for pj in powers] for pi in powers]
    vector = [sum(w * y * x ** pi for x, y, w in zip(xs, ys, ws)) for pi in powers]
    return solve(matrix, vector)


def cubic(c, x):
    return ((c[0] * x + c[1]) * x + c[2]) * x + c[3]


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("data", nargs="+", metavar="DATA", help="files of quoll_datagen")
    p.add_argument("--limit", type=int, default=0, help="read at most N positions (0: all)")
    a = p.parse_args()
    for path in a.data:
        if not os.path.isfile(path):
            p.error(f"no data file {path}")
    counts, n = read(a.data, a.limit)
    print(f"positions {n}")
    print("| material | positions | a | b | white wins | draws | black wins |")
    print("| --- | --- | --- | --- | --- | --- | --- |")
    xs, as_, bs, ws = [], [], [], []
    median, seen = M_REF, 0
    for m in sorted(counts):
        cells = [(s, wdl) for s, wdl in counts[m].items()]
        positions = sum(sum(wdl) for _, wdl in cells)
        if seen < n / 2 <= seen + positions:
            median = m
        seen += positions
        if positions < 2000:
            continue
        a, b = fit_bin(cells)
        w = sum(wdl[0] for _, wdl in cells)
        d = sum(wdl[1] for _, wdl in cells)
        l = sum(wdl[2] for _, wdl in cells)
        print(f"| {m} | {positions} | {a:.1f} | {b:.1f} | {100 * w / positions:.1f} % | "
              f"{100 * d / positions:.1f} % | {100 * l / positions:.1f} % |")
        xs.append(m / M_REF)
        as_.append(a)
        bs.append(b)
        ws.append(positions)
    ca = fit_cubic(xs, as_, ws)
    cb = fit_cubic(xs, bs, ws)
    reference = cubic(ca, median / M_REF)
    print()
    print(f"median material of the positions: {median}")
    print(f"a at that material (the score of a 50 % chance to win): {reference:.1f}")
    print()
    print("// constants for src/eval/wdl.cpp")
    print("constexpr double WIN_RATE_A[4] = {%s};" % ", ".join(f"{c:.6f}" for c in ca))
    print("constexpr double WIN_RATE_B[4] = {%s};" % ", ".join(f"{c:.6f}" for c in cb))
    print(f"constexpr int REFERENCE_MATERIAL = {median};")
    print(f"constexpr int NORMAL_PAWN = {int(round(reference))};")
    return 0


if __name__ == "__main__":
    sys.exit(main())
