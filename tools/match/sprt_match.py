#!/usr/bin/env python3
"""An SPRT of one engine binary against another, played by the project's own
match program quoll_match, for machines where fastchess cannot run.

    tools/match/sprt_match.py --match build/quoll_match --new NEW --base BASE \
        [--tc 4000+40] [-j 6] [--elo0 0 --elo1 5] [--openings FILE] [--out DIR]

Each opening is played twice, colours swapped, from a shuffled copy of the
openings file; the pairs give the pentanomial counts, and the test is the
normalised-Elo SPRT (alpha = beta = 0.05) in its Gaussian form. It stops once
the log-likelihood ratio leaves [-2.94, 2.94] or after --max-games. The last
line is the result as a commit message carries it, for example
    Elo 11.8 ± 6.1, LLR 2.95 [0, 5], 5214 games, 4+0.04
A development tool: the tests and CI never run matches.
"""
import argparse
import math
import os
import random
import re
import signal
import subprocess
import sys
import time

GAME = re.compile(r"^game (\d+): white (\S+), black (\S+), (1-0|0-1|1/2-1/2) (.*?), (\d+) plies")
LOWER, UPPER = math.log(0.05 / 0.95), math.log(0.95 / 0.05)
NELO_PER_T = 800 / math.log(10)


def stats(penta):
    """Mean and variance of the pair scores (0, 0.25, ..., 1)."""
    n = sum(penta)
    if n == 0:
        return 0.5, 0.0, 0
    mu = sum(i / 4 * c for i, c in enumerate(penta)) / n
    var = sum((i / 4 - mu) ** 2 * c for i, c in enumerate(penta)) / n
    return mu, var, n


def llr(penta, elo0, elo1):
    mu, var, n = stats(penta)
    if n < 2 or var <= 0:
        return 0.0
    sigma_game = math.sqrt(2 * var)
    mu0 = 0.5 + elo0 / NELO_PER_T * sigma_game
    mu1 = 0.5 + elo1 / NELO_PER_T * sigma_game
    return n * (mu1 - mu0) * (2 * mu - mu0 - mu1) / (2 * var)


def elo(penta):
    mu, var, n = stats(penta)
    if n == 0:
        return 0.0, 0.0

    def of(s):
        s = min(max(s, 1e-6), 1 - 1e-6)
        return -400 * math.log10(1 / s - 1)

    half = 1.96 * math.sqrt(var / n) if n > 1 else 0.5
    return of(mu), (of(mu + half) - of(mu - half)) / 2


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--match", required=True, help="the quoll_match program")
    p.add_argument("--new", required=True)
    p.add_argument("--base", required=True)
    p.add_argument("--tc", default="8000+80", help="milliseconds, BASE+INC (default 8000+80)")
    p.add_argument("-j", type=int, default=6, help="games at once (at most 12)")
    p.add_argument("--elo0", type=float, default=0)
    p.add_argument("--elo1", type=float, default=5)
    p.add_argument("--openings", default=os.path.join(os.path.dirname(__file__), "..", "openings", "balanced8.epd"))
    p.add_argument("--hash", type=int, default=16)
    p.add_argument("--max-games", type=int, default=40000)
    p.add_argument("--seed", type=int, default=None)
    p.add_argument("--out", default=".")
    a = p.parse_args()
    if a.j > 12:
        sys.exit("sprt_match.py: at most 12 games at once")
    for path in (a.match, a.new, a.base, a.openings):
        if not os.path.exists(path):
            sys.exit(f"sprt_match.py: {path} is missing")

    os.makedirs(a.out, exist_ok=True)
    seed = a.seed if a.seed is not None else int(time.time())
    with open(a.openings) as f:
        lines = [l for l in f if l.strip()]
    random.Random(seed).shuffle(lines)
    openings = os.path.join(a.out, f"openings-{seed}.epd")
    with open(openings, "w") as f:
        f.writelines(lines)
    games_log = open(os.path.join(a.out, f"games-{seed}.log"), "w")

    hash_line = f"setoption name Hash value {a.hash}"
    cmd = [a.match, "--a-cmd", a.new, "--a-name", "new", "--b-cmd", a.base, "--b-name", "base",
           "--a", hash_line, "--b", hash_line, "--games", str(a.max_games), "--tc", a.tc,
           "--openings", openings, "-j", str(a.j)]
    proc = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                            start_new_session=True)
    pending = {}  # pair index -> the new engine's score of its first finished game
    penta = [0] * 5
    wins = draws = losses = time_losses = faults = 0
    games = 0
    decision = None
    tc_text = "+".join(f"{int(x) / 1000:g}" for x in a.tc.split("+"))
    # An interrupt (Ctrl-C, kill -INT) ends the test where it stands.
    def interrupt(*_):
        raise KeyboardInterrupt

    signal.signal(signal.SIGTERM, interrupt)
    try:
        for line in proc.stdout:
            games_log.write(line)
            games_log.flush()
            if line.startswith("***"):
                faults += 1
                print(line.rstrip(), flush=True)
                continue
            m = GAME.match(line)
            if not m:
                continue
            number, white, result, ending = int(m.group(1)), m.group(2), m.group(4), m.group(5)
            if "time" in ending:
                time_losses += 1
                print(line.rstrip(), flush=True)
            score = {"1-0": 1.0, "0-1": 0.0}.get(result, 0.5)
            if white != "new":
                score = 1 - score
            games += 1
            wins += score == 1.0
            losses += score == 0.0
            draws += score == 0.5
            pair = (number - 1) // 2
            if pair in pending:
                penta[int(round((pending.pop(pair) + score) * 2))] += 1
                value = llr(penta, a.elo0, a.elo1)
                if sum(penta) % 25 == 0:
                    e, err = elo(penta)
                    print(f"games {games}: Elo {e:.2f} ± {err:.2f}, LLR {value:.2f}, W{wins} L{losses} D{draws}, "
                          f"pentanomial {penta}", flush=True)
                if value >= UPPER or value <= LOWER:
                    decision = "H1 accepted" if value >= UPPER else "H0 accepted"
                    break
            else:
                pending[pair] = score
    except KeyboardInterrupt:
        decision = "stopped"
    games_log.flush()
    if proc.poll() is None:
        os.killpg(proc.pid, signal.SIGTERM)
    proc.wait()
    e, err = elo(penta)
    value = llr(penta, a.elo0, a.elo1)
    print(f"SPRT: {decision or 'no decision'}; W{wins} L{losses} D{draws}, pentanomial {penta}, "
          f"time losses {time_losses}, faults {faults}")
    print(f"Elo {e:.2f} ± {err:.2f}, LLR {value:.2f} [{a.elo0:g}, {a.elo1:g}], {games} games, {tc_text}")


if __name__ == "__main__":
    main()
