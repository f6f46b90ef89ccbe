#include "eval/wdl.h"

#include <cmath>

#include "position/position.h"

namespace {

// Written by tools/tune/wdl_fit.py from 5,000 games of the engine with its
// network against itself (figures in tools/wdl-fit.md): the midpoint a and
// the width b of the logistic, cubic in material / 58, and a at the median
// material.
constexpr double WIN_RATE_A[4] = {-478.891292, 1461.611106, -1494.907286, 621.624883};
constexpr double WIN_RATE_B[4] = {83.815643, -200.623713, 189.951906, 62.972531};
constexpr int REFERENCE_MATERIAL = 34;
constexpr int32_t FITTED_NORMAL_PAWN = 151;

constexpr double cubic(const double (&c)[4], double x) { return ((c[0] * x + c[1]) * x + c[2]) * x + c[3]; }

int per_mille(double p) { return static_cast<int>(std::lround(1000.0 * p)); }

}  // namespace

const int32_t NORMAL_PAWN = FITTED_NORMAL_PAWN;

int wdl_material(const position_t &pos) {
    int m = 0;
    for (int colour = WHITE; colour <= BLACK; ++colour) {
        const int8_t *count = pos.code_count + 8 * colour;
        m += count[PAWN] + 3 * (count[KNIGHT] + count[BISHOP]) + 5 * count[ROOK] + 9 * count[QUEEN];
    }
    return m;
}

wdl_t wdl_of_score(int score, int material) {
    const int m = material < 17 ? 17 : material > 78 ? 78 : material;
    const double x = m / 58.0;
    const double a = cubic(WIN_RATE_A, x), b = cubic(WIN_RATE_B, x);
    const int win = per_mille(1.0 / (1.0 + std::exp(-(score - a) / b)));
    int loss = per_mille(1.0 / (1.0 + std::exp(-(-score - a) / b)));
    // The draw takes what the others leave, so the sum stays 1000.
    if (win + loss > 1000) loss = 1000 - win;
    return {win, 1000 - win - loss, loss};
}

int normalised_score(int score) { return static_cast<int>(int64_t{score} * 100 / NORMAL_PAWN); }

static_assert(REFERENCE_MATERIAL >= 17 && REFERENCE_MATERIAL <= 78);
