#include "search/ordering.h"

#include <cassert>

#include "search/searchinfo.h"
#include "search/see.h"
#include "search/worker.h"

namespace {

constexpr int HASH_MOVE_SCORE = 1000000;
constexpr int PROMOTION_SCORE = 500000;
constexpr int WINNING_CAPTURE = 40000;
constexpr int EQUAL_CAPTURE = 30000;
constexpr int EN_PASSANT_SCORE = 29900;
constexpr int FIRST_KILLER_SCORE = 20000;
constexpr int SECOND_KILLER_SCORE = 10000;
constexpr int COUNTER_MOVE_SCORE = 7000;
constexpr int CASTLE_SCORE = 5000;
constexpr int PICK_FLOOR = -30000;
// Quiet moves score the sum of their three histories divided by this,
// below castling.
constexpr int HISTORY_ORDER_DIVISOR = 12;
static_assert(3 * HISTORY_MAX / HISTORY_ORDER_DIVISOR < CASTLE_SCORE - 3 * MOVE_CASTLE);
static_assert(-3 * HISTORY_MAX / HISTORY_ORDER_DIVISOR > PICK_FLOOR);

// Promotions, then captures: winning ones above equal ones above every quiet
// move; losing ones score their (negative) exchange value.
int capture_or_promotion_score(position_t &pos, const move_t &m, uint32_t word) {
    // The target square is read only for captures: an empty square's
    // content (0x20) is no piece code.
    if (m.flags & MOVE_PROMOTION)
        return PROMOTION_SCORE + pval[m.promotion] + ((m.flags & MOVE_CAPTURE) ? pval[pos.piece_on(m.to)] : 0);
    assert(m.flags & MOVE_CAPTURE);
    if (m.flags & MOVE_EP) return EN_PASSANT_SCORE;
    const int a = pval[pos.piece_on(m.from)];
    const int v = pval[pos.piece_on(m.to)];
    const int diff = v - a;
    // Knight for bishop counts as an even trade (321 against 325).
    if (diff == 4 || diff == -4) return EQUAL_CAPTURE - a;
    if (a < v) return WINNING_CAPTURE + v - a;
    if (a == v) return EQUAL_CAPTURE - v;
    const int s = see(pos, word, m.score);
    if (s > 0) return WINNING_CAPTURE + s;
    if (s == 0) return EQUAL_CAPTURE - a;
    return s;
}

inline bool is_capture_or_promotion(const move_t &m) {
    return (m.flags & (MOVE_CAPTURE | MOVE_PROMOTION)) != 0;
}

}  // namespace

void store_killer(search_worker_t &w, uint32_t move) {
    search_info_t &si = w.si;
    const int ply = w.pos.ply;
    if (ply >= MAX_PLY || (move_flags(move) & (MOVE_CAPTURE | MOVE_PROMOTION))) return;
    uint32_t *const killers = si.stack[ply].killers;
    if (move == killers[0]) return;
    killers[1] = killers[0];
    killers[0] = move;
}

void reward_quiet_cut(search_worker_t &w, uint32_t move, const uint16_t *tried, int tried_count, int depth) {
    search_info_t &si = w.si;
    const position_t &pos = w.pos;
    const int ply = pos.ply;
    store_killer(w, move);
    const int key1 = path_key(si, ply, 1), key2 = path_key(si, ply, 2);
    if (key1 != CONT_NONE) si.counter[key1] = move;
    // Row CONT_NONE stays 0: a move after the null move or near the root
    // gains its own history only.
    const auto reward = [&](int from, int to, int bonus) {
        history_update(si.history[from][to], bonus);
        const int key = cont_key(pos.piece_on(from), to);
        if (key1 != CONT_NONE) history_update(si.cont1[key1][key], bonus);
        if (key2 != CONT_NONE) history_update(si.cont2[key2][key], bonus);
    };
    const int bonus = history_bonus(depth);
    reward(move_from(move), move_to(move), bonus);
    for (int q = 0; q < tried_count; ++q) reward(tried[q] & 0xFF, tried[q] >> 8, -bonus);
}

int quiet_history(const search_worker_t &w, const move_t &m) {
    const search_info_t &si = w.si;
    const int ply = w.pos.ply;
    const int key = cont_key_of(w.pos, m);
    return si.history[m.from][m.to] + si.cont1[path_key(si, ply, 1)][key] + si.cont2[path_key(si, ply, 2)][key];
}

void ordering(search_worker_t &w, move_t *moves, int count, uint32_t hash_move) {
    search_info_t &si = w.si;
    const int ply = w.pos.ply;
    const uint32_t counter = si.counter[path_key(si, ply, 1)];
    // The killer table covers MAX_PLY plies; deeper nodes go without killers
    // (no move word is 0, so an empty slot matches nothing).
    const bool has_killers = ply >= 0 && ply < MAX_PLY;
    const uint32_t killer0 = has_killers ? si.stack[ply].killers[0] : 0;
    const uint32_t killer1 = has_killers ? si.stack[ply].killers[1] : 0;
    for (int i = 0; i < count; ++i) {
        move_t &m = moves[i];
        const uint32_t word = move_word(m);
        if (word == hash_move)
            m.score = HASH_MOVE_SCORE;
        else if (is_capture_or_promotion(m))
            m.score = capture_or_promotion_score(w.pos, m, word);
        else if (word == killer0)
            m.score = FIRST_KILLER_SCORE;
        else if (word == killer1)
            m.score = SECOND_KILLER_SCORE;
        else if (word == counter)
            m.score = COUNTER_MOVE_SCORE;
        else if (m.flags & MOVE_CASTLE)
            m.score = CASTLE_SCORE - (m.flags - MOVE_CASTLE);
        else
            m.score = quiet_history(w, m) / HISTORY_ORDER_DIVISOR;
    }
}

void ordering_captures(search_worker_t &w, move_t *moves, int count) {
    for (int i = 0; i < count; ++i) {
        move_t &m = moves[i];
        if (is_capture_or_promotion(m)) m.score = capture_or_promotion_score(w.pos, m, move_word(m));
    }
}

const move_t &pick_move(move_t *moves, int i, int count) {
    assert(i < count);
    // The first move of the highest score above the floor; move i when none
    // is above it. The scan keeps the score and the index apart so that each
    // step is two conditional moves rather than a branch.
    int best = i;
    int best_score = moves[i].score > PICK_FLOOR ? moves[i].score : PICK_FLOOR;
    for (int j = i + 1; j < count; ++j) {
        const int score = moves[j].score;
        const bool better = score > best_score;
        best_score = better ? score : best_score;
        best = better ? j : best;
    }
    if (best != i) {
        const move_t chosen = moves[best];
        moves[best] = moves[i];
        moves[i] = chosen;
    }
    return moves[i];
}
