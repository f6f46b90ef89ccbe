#include "eval/pawns.h"

#include <bit>
#include <cassert>

#include "eval/tables.h"
#include "position/position.h"
#include "support/mem.h"

namespace {

template <int C>
inline bool in_front(int k, int rank) {
    return C == WHITE ? (k >> 3) > rank : (k >> 3) < rank;
}

// The middle-game and endgame values of one pawn.
template <int C, class Trace>
score_t score_pawn(const position_t &pos, int sq, const pawn_entry_t &entry, Trace &t) {
    constexpr int them = 1 - C;
    constexpr int own_pawn = make_code(C, PAWN), enemy_pawn = make_code(them, PAWN);
    // Steps from a square to the squares diagonally behind it (own defenders)
    // and diagonally in front of it (enemy attackers).
    constexpr int back_east = -pawn_up(C) + EAST, back_west = -pawn_up(C) + WEST;
    constexpr int ahead_east = pawn_up(C) + EAST, ahead_west = pawn_up(C) + WEST;
    assert(on_board(sq) && pos.piece_on(sq) == own_pawn);

    const uint64_t own = pos.pawn_bb[C], enemy = pos.pawn_bb[them];
    const int r = rank_of(sq), f = file_of(sq), k = rsz[sq];
    const int own_rank = relative_rank(C, r);
    score_t v{0, 0};
    v += psq_term(t, C, PAWN, sq);

    const bool passed = (enemy & passer_mask[C][k]) == 0;
    if (passed) v += term(t, weight::PASSED_PAWN + own_rank, C);

    // Every pawn in front of the rearmost one of its file is doubled. Like
    // every pawn term, the penalties go by the rank seen from the pawn's side.
    if (rearmost<C>(own & file_mask[f]) != k) v += term(t, weight::DOUBLED_PAWN + own_rank, C, -1);

    for (const int step : {back_east, back_west})
        if (pos.piece_on(sq + step) == own_pawn) v += term(t, passed ? weight::DEFENDED_PASSER : weight::DEFENDED_PAWN, C);

    // Squares of this file in front of the pawn; it is a candidate only when
    // no enemy pawn stands on them.
    const uint64_t front = file_mask[f] & pawn_front[C][k];
    const bool half_open = (enemy & front) == 0;
    const uint64_t contested = front & entry.attacks[them];

    if (f != 0 && f != 7) {
        const uint64_t left = own & file_mask[f - 1], right = own & file_mask[f + 1];
        if ((own & isolated_mask[f]) == 0) {
            v += term(t, weight::ISOLATED_PAWN + own_rank, C, -1);
            return v;
        }
        if (passed) {
            // The lowest-rank pawn of each neighbour file, for either colour.
            for (const uint64_t side_file : {left, right})
                if (side_file != 0 && (enemy & passer_mask[C][std::countr_zero(side_file)]) == 0)
                    v += term(t, weight::CONNECTED_PASSER, C);
        } else if (half_open && contested != 0) {
            const int s = rsu[rearmost<C>(contested)];
            const int attackers = (pos.piece_on(s + ahead_east) == enemy_pawn) + (pos.piece_on(s + ahead_west) == enemy_pawn);
            const int defenders = (pos.piece_on(s + back_east) == own_pawn) + (pos.piece_on(s + back_west) == own_pawn);
            if (attackers < defenders) v += term(t, weight::CANDIDATE_PAWN + own_rank, C);
        }
        // Backward: the rearmost own pawns of both neighbour files stand in
        // front of it. With own pawns on one side only it hangs, and only a
        // pawn on the right-hand file (toward h) can leave it backward too.
        if (left != 0 && right != 0) {
            if (in_front<C>(rearmost<C>(left), r) && in_front<C>(rearmost<C>(right), r)) {
                v += term(t, weight::BACKWARD_PAWN + own_rank, C, -1);
                if ((enemy & file_mask[f]) == 0) v += term(t, weight::BACKWARD_OPEN, C, -1);
            }
        } else {
            v += term(t, weight::HANGING_PAWN + own_rank, C, -1);
            if (right != 0 && in_front<C>(rearmost<C>(right), r)) v += term(t, weight::BACKWARD_PAWN + own_rank, C, -1);
        }
    } else {
        const uint64_t side_file = own & file_mask[f == 0 ? 1 : 6];
        if (side_file == 0) {
            v += term(t, weight::ISOLATED_PAWN + own_rank, C, -1);
            return v;
        }
        if (in_front<C>(rearmost<C>(side_file), r)) v += term(t, weight::BACKWARD_PAWN + own_rank, C, -1);
        if (passed) {
            if ((enemy & passer_mask[C][std::countr_zero(side_file)]) == 0) v += term(t, weight::CONNECTED_PASSER, C);
        } else if (half_open && contested != 0) {
            // On the edge only the supporting pawn on the neighbour file counts.
            const int s = rsu[rearmost<C>(contested)];
            const int support = s + (f == 0 ? back_east : back_west);
            if (pos.piece_on(support) == own_pawn) v += term(t, weight::CANDIDATE_PAWN + own_rank, C);
        }
    }
    return v;
}

template <int C, class Trace>
void eval_pawn(const position_t &pos, int sq, pawn_entry_t *entry, Trace &t) {
    const score_t v = score_pawn<C>(pos, sq, *entry, t);
    entry->mg[C] = static_cast<int16_t>(entry->mg[C] + v.mg);
    entry->eg[C] = static_cast<int16_t>(entry->eg[C] + v.eg);
}

}  // namespace

pawn_table_t::~pawn_table_t() { aligned_free(entries); }

bool pawn_table_init(pawn_table_t &table) {
    constexpr std::size_t bytes = sizeof(pawn_entry_t) * PAWN_TABLE_ENTRIES;
    aligned_free(table.entries);
    table.entries = static_cast<pawn_entry_t *>(aligned_malloc(bytes, 64));
    if (table.entries == nullptr) return false;
    aligned_wipe_out(table.entries, bytes, 64);
    return true;
}

void eval_white_pawn(const position_t &pos, int sq, pawn_entry_t *entry) {
    no_trace_t none;
    eval_pawn<WHITE>(pos, sq, entry, none);
}
void eval_black_pawn(const position_t &pos, int sq, pawn_entry_t *entry) {
    no_trace_t none;
    eval_pawn<BLACK>(pos, sq, entry, none);
}

template <class Trace>
void pawn_entry_compute(const position_t &pos, pawn_entry_t *entry, Trace &t) {
    const uint64_t white = pos.pawn_bb[WHITE], black = pos.pawn_bb[BLACK];
    entry->key = pos.pawn_key;
    entry->mg[0] = entry->mg[1] = entry->eg[0] = entry->eg[1] = 0;
    // The candidate test reads the attack sets, so they come first.
    entry->attacks[WHITE] = ((white & ~file_mask[7]) << 9) | ((white & ~file_mask[0]) << 7);
    entry->attacks[BLACK] = ((black & ~file_mask[7]) >> 7) | ((black & ~file_mask[0]) >> 9);
    for (const int sq : pos.pieces_of(W_PAWN)) eval_pawn<WHITE>(pos, sq, entry, t);
    for (const int sq : pos.pieces_of(B_PAWN)) eval_pawn<BLACK>(pos, sq, entry, t);
}
template void pawn_entry_compute(const position_t &, pawn_entry_t *, no_trace_t &);
template void pawn_entry_compute(const position_t &, pawn_entry_t *, eval_trace_t &);

void pawn_entry_fill(const position_t &pos, pawn_entry_t *entry) {
    no_trace_t none;
    pawn_entry_compute(pos, entry, none);
}

const pawn_entry_t *pawn_probe(const position_t &pos, pawn_table_t &table) {
    assert(table.entries != nullptr);
    pawn_entry_t *entry = &table.entries[pos.pawn_key & (PAWN_TABLE_ENTRIES - 1)];
    if (entry->key == pos.pawn_key) return entry;
    pawn_entry_fill(pos, entry);
    return entry;
}
