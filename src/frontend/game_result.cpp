#include "frontend/game_result.h"

#include <cassert>

#include "moves/evasion.h"
#include "moves/makemove.h"
#include "moves/move.h"
#include "moves/movegen.h"
#include "position/attack.h"
#include "position/position.h"

namespace {

// True when the side to move could take en passant on ep, were it the
// en-passant square of the position.
bool en_passant_possible(position_t &pos, int ep) {
    assert(pos.ep == 0);
    pos.ep = static_cast<uint8_t>(ep);
    pos.hash_key ^= zobrist_ep[ep];
    move_t list[MAX_MOVES];
    const int count = move_gen(pos, list);
    bool possible = false;
    for (int i = 0; i < count && !possible; ++i)
        if ((list[i].flags & MOVE_EP) && move_make(pos, move_word(list[i]))) {
            move_undo(pos);
            possible = true;
        }
    pos.hash_key ^= zobrist_ep[ep];
    pos.ep = 0;
    return possible;
}

// The position stands for the third time: twice before in the
// history since the last irreversible move (whose earlier positions cannot
// recur), with the same side to move, pieces and castling rights. The
// en-passant square is set after every double push, but a position differs
// from a later one only when the capture could really be made.
bool is_threefold_repetition(position_t &pos) {
    // A position right after a double push is the first of its run.
    if (pos.ep != 0) return false;
    const uint64_t key = pos.hash_key;
    int seen = 1;
    for (int i = pos.hist_count - 1; i >= 0; --i) {
        const hist_t &h = pos.hs[i];
        if (h.captured != 0 || piece_type(h.moved) == PAWN) return false;
        if ((h.hash_key ^ zobrist_ep[h.ep]) != key) continue;
        // Same pieces, side and rights as now: the board of now can tell
        // whether that en-passant capture was there.
        if (h.ep != 0 && en_passant_possible(pos, h.ep)) continue;
        if (++seen == 3) return true;
    }
    return false;
}

}  // namespace

bool insufficient_material(const position_t &pos) {
    const int8_t *count = pos.code_count;
    for (int colour = WHITE; colour <= BLACK; ++colour) {
        const int base = colour * 8;
        if (count[base + PAWN] || count[base + ROOK] || count[base + QUEEN]) return false;
    }
    const int knights = count[W_KNIGHT] + count[B_KNIGHT];
    const int bishops = count[W_BISHOP] + count[B_BISHOP];
    if (knights + bishops <= 1) return true;
    if (knights > 0) return false;
    // Bishops of one square colour alone can never cover a king's flight
    // squares of the other colour.
    int colours = 0;
    for (const int code : {W_BISHOP, B_BISHOP})
        for (const int sq : pos.pieces_of(code)) colours |= 1 << ((rank_of(sq) + file_of(sq)) & 1);
    return colours != 3;
}

game_result_t game_result(position_t &pos) {
    if (first_legal_move(pos) == 0) {
        if (!in_check(pos)) return game_result_t::stalemate;
        return pos.side == WHITE ? game_result_t::black_mates : game_result_t::white_mates;
    }
    if (insufficient_material(pos)) return game_result_t::insufficient_material;
    if (pos.fifty >= 100) return game_result_t::fifty_moves;
    if (is_threefold_repetition(pos)) return game_result_t::repetition;
    return game_result_t::none;
}

const char *game_result_text(game_result_t result) {
    switch (result) {
        case game_result_t::white_mates: return "1-0 {White mates}";
        case game_result_t::black_mates: return "0-1 {Black mates}";
        case game_result_t::stalemate: return "1/2-1/2 {Stalemate}";
        case game_result_t::repetition: return "1/2-1/2 {Draw by repetition}";
        case game_result_t::fifty_moves: return "1/2-1/2 {Fifty-move rule}";
        case game_result_t::insufficient_material: return "1/2-1/2 {Insufficient material}";
        case game_result_t::none: break;
    }
    return "";
}
