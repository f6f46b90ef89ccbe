#!/usr/bin/env python3
"""Perft counts of Chess960 and Double Fischer Random positions.

  tools/perft/chess960_perft.py generate [--out FILE] [--seed N] [--stockfish PATH]
      Writes the EPD file of tests/data (chess960_perft.epd by default): the
      start positions of 20 Chess960 arrays (0, 518 and 959 among them) and
      12 Double Fischer Random pairs to depth 5, and 50 positions reached by
      random play from such arrays to depth 4, each with castling rights kept
      and a piece between a king and a rook of its rights (half of them with
      a castle among the legal moves). The counts come from another engine,
      Debian's Stockfish (apt-get install stockfish), used as an oracle only:
      it is never run by the tests.

  tools/perft/chess960_perft.py openings [--out FILE]
      Writes the start positions of all 960 arrays, in Scharnagl order, one
      Shredder-FEN a line (tools/perft/chess960.epd by default): an openings file
      for matches under fastchess -variant fischerandom.

  tools/perft/chess960_perft.py check [--file FILE] [--engine PATH]
      Runs the engine's epdtest on the file, every depth of every position,
      and exits with status 1 when a count differs or a FEN is refused.
"""
import argparse
import os
import random
import re
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
DEFAULT_FILE = os.path.join(ROOT, "tests", "data", "chess960_perft.epd")
OPENINGS_FILE = os.path.join(ROOT, "tools", "perft", "chess960.epd")

KNIGHT_PAIRS = [(0, 1), (0, 2), (0, 3), (0, 4), (1, 2), (1, 3), (1, 4), (2, 3), (2, 4), (3, 4)]


def array(n):
    """The first rank of Chess960 array n, files a to h (518: RNBQKBNR)."""
    rank = [None] * 8
    rank[2 * (n % 4) + 1] = "B"
    n //= 4
    rank[2 * (n % 4)] = "B"
    n //= 4

    def place(index, piece):
        free = [f for f in range(8) if rank[f] is None]
        rank[free[index]] = piece

    place(n % 6, "Q")
    n //= 6
    first, second = KNIGHT_PAIRS[n]
    place(second, "N")
    place(first, "N")
    for piece in "RKR":
        place(0, piece)
    return "".join(rank)


def start_fen(white, black):
    """Shredder-FEN of the start position of arrays white and black."""
    w, b = array(white), array(black)
    rights = ""
    for rank, base in ((w, "A"), (b, "a")):
        rights += chr(ord(base) + rank.rindex("R")) + chr(ord(base) + rank.index("R"))
    return f"{b.lower()}/pppppppp/8/8/8/8/PPPPPPPP/{w} w {rights} - 0 1"


def board_of(fen):
    """Square name -> piece letter of a FEN's placement."""
    board = {}
    for r, row in enumerate(fen.split()[0].split("/")):
        f = 0
        for c in row:
            if c.isdigit():
                f += int(c)
            else:
                board["abcdefgh"[f] + str(8 - r)] = c
                f += 1
    return board


def pieces_between(fen):
    """Whether a right of the Shredder-FEN has a piece between its king and rook."""
    board = board_of(fen)
    rights = fen.split()[2]
    for right in "" if rights == "-" else rights:
        white = right.isupper()
        rank = "1" if white else "8"
        king = "K" if white else "k"
        king_file = next(f for f in "abcdefgh" if board.get(f + rank) == king)
        rook_file = right.lower()
        low, high = sorted(("abcdefgh".index(king_file), "abcdefgh".index(rook_file)))
        if any("abcdefgh"[f] + rank in board for f in range(low + 1, high)):
            return True
    return False


class Oracle:
    def __init__(self, path):
        self.proc = subprocess.Popen([path], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1)
        self.send("uci")
        self.until("uciok")
        self.send("setoption name UCI_Chess960 value true")
        self.send("isready")
        self.until("readyok")

    def send(self, line):
        self.proc.stdin.write(line + "\n")
        self.proc.stdin.flush()

    def until(self, prefix):
        lines = []
        while True:
            line = self.proc.stdout.readline()
            if not line:
                sys.exit("the reference engine ended")
            line = line.rstrip("\n")
            lines.append(line)
            if line.startswith(prefix):
                return lines

    def set(self, fen, moves=()):
        self.send(f"position fen {fen}" + (" moves " + " ".join(moves) if moves else ""))

    def fen(self):
        self.send("d")
        return next(l for l in self.until("Checkers:") if l.startswith("Fen: "))[5:]

    def divide(self, depth):
        """The moves of the position with their counts, and the total."""
        self.send(f"go perft {depth}")
        lines = self.until("Nodes searched:")
        moves = [l.split(":")[0] for l in lines if re.match(r"^[a-h][1-8][a-h][1-8][qrbn]?: \d+$", l)]
        return moves, int(lines[-1].split(":")[1])

    def counts(self, fen, depth):
        self.set(fen)
        return [self.divide(d)[1] for d in range(1, depth + 1)]


def is_castle(board, move):
    """A king taking its own rook, as UCI_Chess960 writes a castle."""
    a, b = board.get(move[0:2]), board.get(move[2:4])
    return a in ("K", "k") and b is not None and b == ("R" if a == "K" else "r")


def played_position(oracle, rng, fen, want_castle):
    """A position some random plies from fen with rights kept and a piece
    between a king and its rook, with a castle among its moves when
    want_castle; None when this game gives none."""
    moves = []
    for _ in range(rng.randint(4, 24)):
        oracle.set(fen, moves)
        legal, _ = oracle.divide(1)
        if not legal:
            return None
        board = board_of(oracle.fen())
        castles = [m for m in legal if is_castle(board, m)]
        # Kings and back-rank rooks mostly stay, so that the rights last.
        quiet = [m for m in legal if board[m[0:2]] not in "KkRr" or m[1] not in "18"]
        if castles and rng.random() < 0.3:
            moves.append(rng.choice(castles))
        else:
            moves.append(rng.choice(quiet if quiet and rng.random() < 0.9 else legal))
    oracle.set(fen, moves)
    current = oracle.fen()
    legal, _ = oracle.divide(1)
    if current.split()[2] == "-" or not pieces_between(current) or not legal:
        return None
    has_castle = any(is_castle(board_of(current), m) for m in legal)
    return current if has_castle == want_castle else None


def need_program(path, what):
    if not (os.path.isfile(path) and os.access(path, os.X_OK)):
        sys.exit(f"{what} not found at {path}")


def generate(args):
    need_program(args.stockfish, "the reference engine (apt-get install stockfish, or --stockfish PATH)")
    rng = random.Random(args.seed)
    oracle = Oracle(args.stockfish)
    frc = [0, 518, 959] + rng.sample([n for n in range(960) if n not in (0, 518, 959)], 17)
    dfrc = []
    while len(dfrc) < 12:
        pair = (rng.randrange(960), rng.randrange(960))
        if pair[0] != pair[1] and pair not in dfrc:
            dfrc.append(pair)
    starts = [start_fen(n, n) for n in frc] + [start_fen(w, b) for w, b in dfrc]

    played = []
    while len(played) < 50:
        white = rng.randrange(960)
        black = white if len(played) % 2 == 0 else rng.randrange(960)
        fen = played_position(oracle, rng, start_fen(white, black), want_castle=len(played) < 25)
        if fen is not None and fen not in played:
            played.append(fen)
            print(f"played {len(played)}: {fen}", file=sys.stderr)

    with open(args.out, "w") as out:
        for fen, depth in [(f, 5) for f in starts] + [(f, 4) for f in played]:
            counts = oracle.counts(fen, depth)
            out.write(fen + "".join(f" ;D{d} {c}" for d, c in enumerate(counts, 1)) + "\n")
            print(fen, counts, file=sys.stderr)
    oracle.send("quit")


def openings(args):
    with open(args.out, "w") as out:
        for n in range(960):
            out.write(start_fen(n, n) + "\n")


def check(args):
    need_program(args.engine, "the engine (build it first, or --engine PATH)")
    out = subprocess.run([args.engine], input=f"epdtest {args.file}\nquit\n", text=True, capture_output=True).stdout
    mismatched = next((l for l in out.splitlines() if l.startswith("total mismatched depths:")), None)
    print(mismatched or out)
    ok = mismatched == "total mismatched depths: 0" and "FEN error" not in out
    sys.exit(0 if ok else 1)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = parser.add_subparsers(dest="command", required=True)
    g = sub.add_parser("generate")
    g.add_argument("--out", default=DEFAULT_FILE)
    g.add_argument("--seed", type=int, default=960)
    g.add_argument("--stockfish", default=os.environ.get("STOCKFISH", "/usr/games/stockfish"))
    o = sub.add_parser("openings")
    o.add_argument("--out", default=OPENINGS_FILE)
    c = sub.add_parser("check")
    c.add_argument("--file", default=DEFAULT_FILE)
    c.add_argument("--engine", default=os.path.join(ROOT, "build", "quoll"))
    args = parser.parse_args()
    {"generate": generate, "openings": openings, "check": check}[args.command](args)


if __name__ == "__main__":
    main()
