#!/usr/bin/env python3
"""Writes the placeholder network: a file of the engine's net format
(src/nnue/net.h) whose output is the material balance with a small
piece-square flavour, so that the engine plays sane chess until a trained
net replaces it. Deterministic: the same bytes on every run.

    python3 tools/nnue/material_net.py nets/

writes nets/quoll-<first 12 hex digits of the sha256 of its bytes>.nnue
and prints the name.

How it stays linear through SCReLU: hidden neurons come in pairs that share
one signed input sum X (in units of 1/QA) about a bias of 128, the first
with weights +X, the second -X. While |X| <= 127 neither clamps, and
(128 + X)^2 - (128 - X)^2 = 512 X, so an output weight of +w on the first and
-w on the second adds 512 w X: linear in the pieces. Each pair scales the
balance to a different range (1,000 to 4,000 centipawns before it
saturates), so their rounding errors differ and mostly cancel in the sum.
"""
import argparse
import hashlib
import os
import struct
import sys

INPUTS, HIDDEN, QA, QB = 768, 256, 255, 64
SCALE = 6            # centipawns per unit of net output
OUTPUT_WEIGHT = 90   # x QB on every pair; with SCALE it sets the centipawn gain
TEMPO = 10           # centipawns for the side to move
PAIRS = HIDDEN // 2

VALUES = [100, 321, 325, 500, 950, 0]  # pawn, knight, bishop, rook, queen, king


def centre(sq):
    """0 on the rim to 3 in the four centre squares."""
    rank, file = divmod(sq, 8)
    return 3 - int(max(abs(file - 3.5), abs(rank - 3.5)) - 0.5)


def pawn_bonus(sq):
    rank, file = divmod(sq, 8)
    advance = [0, 0, 2, 6, 12, 22, 40, 0][rank]
    central = 6 if file in (3, 4) and 2 <= rank <= 4 else 0
    return advance + central


def king_bonus(sq):
    rank, file = divmod(sq, 8)
    if rank == 0:
        return 12 if file in (1, 2, 6) else 4
    return -8 * min(rank, 3)


def piece_square(piece, sq):
    """Centipawns of a piece on sq, seen from its own side (rank 0 its first)."""
    rank = sq // 8
    flavour = [pawn_bonus(sq),
               -15 + 8 * centre(sq),
               -6 + 4 * centre(sq),
               10 if rank == 6 else 0,
               -3 + 2 * centre(sq),
               king_bonus(sq)][piece]
    return VALUES[piece] + flavour


def feature_value(feature):
    """Centipawns a feature adds for the accumulator's own side."""
    rel, rest = divmod(feature, 384)
    piece, sq = divmod(rest, 64)
    # A piece of the other side stands on sq as this side sees it: its own
    # view flips the ranks.
    return piece_square(piece, sq) if rel == 0 else -piece_square(piece, sq ^ 56)


def build():
    ranges = [1000 + 3000 * k / (PAIRS - 1) for k in range(PAIRS)]
    ft = [[0] * HIDDEN for _ in range(INPUTS)]
    for f in range(INPUTS):
        value = feature_value(f)
        for k, r in enumerate(ranges):
            x = round(value * 127 / r)
            ft[f][2 * k] = x
            ft[f][2 * k + 1] = -x
    biases = [128] * HIDDEN
    out = [0] * (2 * HIDDEN)
    for k in range(PAIRS):
        # The other side's accumulator holds -X: its weights flip as well.
        out[2 * k], out[2 * k + 1] = OUTPUT_WEIGHT, -OUTPUT_WEIGHT
        out[HIDDEN + 2 * k], out[HIDDEN + 2 * k + 1] = -OUTPUT_WEIGHT, OUTPUT_WEIGHT
    # The bias is in units of QA * QB of the output, which SCALE turns into centipawns.
    out_bias = round(TEMPO * QA * QB / SCALE)

    data = bytearray(b"QNN1")
    data += struct.pack("<7I", 1, INPUTS, HIDDEN, QA, QB, SCALE, 0)
    for row in ft:
        data += struct.pack("<%dh" % HIDDEN, *row)
    data += struct.pack("<%dh" % HIDDEN, *biases)
    data += struct.pack("<%dh" % (2 * HIDDEN), *out)
    data += struct.pack("<hh", out_bias, 0)
    assert len(data) == 394788
    return bytes(data)


def main():
    parser = argparse.ArgumentParser(prog="material_net.py",
                                     description="Writes the placeholder net (material and a little piece-square flavour) into a folder.")
    parser.add_argument("folder", nargs="?", default="nets", help="where the net goes (default nets)")
    folder = parser.parse_args().folder
    data = build()
    name = "quoll-%s.nnue" % hashlib.sha256(data).hexdigest()[:12]
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)
    print(name)


if __name__ == "__main__":
    main()
