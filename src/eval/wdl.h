#pragma once
// The win-rate model: the chances of the side to move to win, draw and lose
// from a score and the material on the board, fitted to Quoll's own games
// (tools/tune/wdl_fit.py, figures in tools/wdl-fit.md), and the normalised score
// that the engine reports.
#include <cstdint>

struct position_t;

struct wdl_t {
    int32_t win, draw, loss;  // per mille, adding up to 1000
};

// Pawns 1, knights and bishops 3, rooks 5, queens 9, for both sides.
int wdl_material(const position_t &pos);

// The chances for a score in the engine's own centipawns, for the side to
// move, at material (kept within 17 to 78).
wdl_t wdl_of_score(int score, int material);

// The engine's score at which the side to move wins half its games at the
// reference material, the median of the positions of the fit: reported
// scores are scaled so that this score shows as 100.
extern const int32_t NORMAL_PAWN;

// The reported form of an evaluation score: score * 100 / NORMAL_PAWN,
// rounded toward zero.
int normalised_score(int score);
