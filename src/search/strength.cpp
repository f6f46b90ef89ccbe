#include "search/strength.h"

#include <cmath>

#include "moves/makemove.h"
#include "moves/movegen.h"
#include "position/attack.h"
#include "search/search.h"
#include "search/worker.h"
#include "support/splitmix.h"

namespace {

// The levels the mapping passes through, weakest first; between two of them
// the node budget is interpolated geometrically, the rest linearly. The
// points from 1400 up are fitted so that each scores about even against
// Debian's Stockfish at the same UCI_Elo at 10 s + 0.1 s a game; the two
// below its lowest level stand 200 Elo apart in self-play; the top is full
// strength's own rating on that scale (see tools/levels.md).
struct level_point_t {
    int32_t elo;
    uint64_t nodes;
    int32_t lines;
    int32_t margin;
};
constexpr level_point_t LEVEL_POINTS[] = {
    {1000, 480, 4, 320},
    {1200, 720, 4, 220},
    {1400, 1130, 4, 114},
    {1700, 3650, 3, 59},
    {2000, 60000, 3, 16},
    {2200, 400000, 2, 4},
    {2400, 2000000, 1, 0},
};
constexpr int LEVEL_POINT_COUNT = sizeof(LEVEL_POINTS) / sizeof(LEVEL_POINTS[0]);
static_assert(LEVEL_POINTS[0].elo == STRENGTH_ELO_MIN && LEVEL_POINTS[LEVEL_POINT_COUNT - 1].elo == STRENGTH_ELO_MAX);

// The time the plan gives one of the first moves at the anchor's clock,
// 10 s + 0.1 s a game (a thirtieth of the clock and the increment); and the
// smallest budget a level gets, which still finishes a first iteration.
constexpr int32_t ANCHOR_MOVE_MS = 430;
constexpr uint64_t BUDGET_MIN = 300;


// Whether the side to move has a legal move.
bool has_legal_move(position_t &pos) {
    move_t list[MAX_MOVES];
    const int count = move_gen(pos, list);
    for (int i = 0; i < count; ++i)
        if (move_make(pos, move_word(list[i]))) {
            move_undo(pos);
            return true;
        }
    return false;
}

bool mated_score(int score) { return score < -MATE_BOUND; }

// A root move the search may play: go searchmoves allows it.
bool allowed_at_root(const search_limits_t &limits, uint32_t move) {
    if (limits.searchmove_count == 0) return true;
    for (int i = 0; i < limits.searchmove_count; ++i)
        if (limits.searchmoves[i] == move) return true;
    return false;
}

// Any legal root move that does not allow a mate in one, 0 when none.
uint32_t any_defence(search_worker_t &w) {
    position_t &pos = w.pos;
    move_t list[MAX_MOVES];
    const int count = move_gen(pos, list);
    for (int i = 0; i < count; ++i) {
        const uint32_t move = move_word(list[i]);
        if (!allowed_at_root(*w.limits, move) || !move_make(pos, move)) continue;
        move_undo(pos);
        if (!allows_mate_in_one(pos, move)) return move;
    }
    return 0;
}

}  // namespace

int strength_clamp_elo(int elo) {
    return elo < STRENGTH_ELO_MIN ? STRENGTH_ELO_MIN : elo > STRENGTH_ELO_MAX ? STRENGTH_ELO_MAX : elo;
}

strength_level_t strength_level(int elo) {
    elo = strength_clamp_elo(elo);
    int i = 0;
    while (i + 2 < LEVEL_POINT_COUNT && elo > LEVEL_POINTS[i + 1].elo) ++i;
    const level_point_t &low = LEVEL_POINTS[i], &high = LEVEL_POINTS[i + 1];
    const double t = static_cast<double>(elo - low.elo) / (high.elo - low.elo);
    const double nodes = static_cast<double>(low.nodes) * std::pow(static_cast<double>(high.nodes) / low.nodes, t);
    const auto linear = [t](int a, int b) { return static_cast<int32_t>(std::lround(a + (b - a) * t)); };
    return {static_cast<uint64_t>(std::llround(nodes)), linear(low.lines, high.lines), linear(low.margin, high.margin)};
}

uint64_t strength_budget(const strength_level_t &level, int32_t move_ms) {
    if (move_ms <= 0 || move_ms >= ANCHOR_MOVE_MS) return level.nodes;
    const uint64_t scaled = level.nodes * static_cast<uint64_t>(move_ms) / ANCHOR_MOVE_MS;
    return scaled > BUDGET_MIN ? scaled : BUDGET_MIN;
}

bool allows_mate_in_one(position_t &pos, uint32_t move) {
    if (!move_make(pos, move)) return false;
    bool mate = false;
    move_t list[MAX_MOVES];
    const int count = move_gen(pos, list);
    for (int i = 0; i < count && !mate; ++i) {
        if (!move_make(pos, move_word(list[i]))) continue;
        mate = in_check(pos) && !has_legal_move(pos);
        move_undo(pos);
    }
    move_undo(pos);
    return mate;
}

uint32_t strength_pick(search_worker_t &w, uint32_t searched, int margin, int *score) {
    const search_info_t &si = w.si;
    const int count = si.line_count;
    if (count <= 0 || searched == 0) {
        if (searched != 0 && allows_mate_in_one(w.pos, searched))
            if (const uint32_t defence = any_defence(w)) return defence;
        return searched;
    }
    // The lines worth choosing from: first those that avoid both kinds of
    // mate, else those that avoid the mate in one.
    bool mated_in_one[MULTIPV_MAX];
    bool safe_exists = false, defence_exists = false;
    for (int k = 0; k < count; ++k) {
        mated_in_one[k] = allows_mate_in_one(w.pos, si.lines[k].move);
        defence_exists = defence_exists || !mated_in_one[k];
        safe_exists = safe_exists || (!mated_in_one[k] && !mated_score(si.lines[k].score));
    }
    if (!defence_exists) {
        if (const uint32_t defence = any_defence(w)) return defence;
    }
    int chosen = -1;
    int64_t chosen_value = 0;
    for (int k = 0; k < count; ++k) {
        const root_line_t &line = si.lines[k];
        if (defence_exists && mated_in_one[k]) continue;
        if (safe_exists && mated_score(line.score)) continue;
        const int bonus = margin > 0 ? static_cast<int>(splitmix64(w.strength_random) % static_cast<uint64_t>(margin + 1)) : 0;
        const int64_t value = static_cast<int64_t>(line.score) + bonus;
        if (chosen < 0 || value > chosen_value) {
            chosen = k;
            chosen_value = value;
        }
    }
    if (chosen < 0) return searched;
    if (score != nullptr) *score = si.lines[chosen].score;
    return si.lines[chosen].move;
}
