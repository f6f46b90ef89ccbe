#pragma once
// Helpers shared by the move tests: move lists as text, the legal moves of a
// position by the full generator, and a snapshot of the whole position record
// to compare after make and undo.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "moves/makemove.h"
#include "moves/move.h"
#include "moves/movegen.h"
#include "position/geometry.h"
#include "position_fixture.h"

namespace move_test {

inline std::string text_of(uint32_t word) {
    char text[8];
    const int n = move_to_text(word, text);
    return std::string(text, static_cast<std::size_t>(n - 1));  // without the trailing blank
}

inline std::vector<std::string> texts_of(const move_t *list, int n) {
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) out.push_back(text_of(move_word(list[i])));
    return out;
}

// The moves of the full generator that move_make accepts, as move words.
inline std::vector<uint32_t> legal_moves(position_t &pos) {
    move_t list[MAX_MOVES];
    const int n = move_gen(pos, list);
    std::vector<uint32_t> out;
    for (int i = 0; i < n; ++i)
        if (move_make(pos, move_word(list[i]))) {
            out.push_back(move_word(list[i]));
            move_undo(pos);
        }
    return out;
}

inline std::vector<int> list_of(const position_t &pos, int code) {
    std::vector<int> squares;
    for (int sq : pos.pieces_of(code)) squares.push_back(sq);
    return squares;
}

// Everything the record means, with the piece lists as sequences: the nodes
// of empty squares and the history beyond hist_count are stale and mean
// nothing, so they are left out.
struct snapshot_t {
    uint8_t squares[256];
    std::vector<int> lists[16];
    uint8_t ep, castle;
    int8_t side, xside, fifty, pawn_count;
    int32_t move_number, ply, hist_count, nonpawn_total;
    uint64_t hash_key, pawn_key;
    std::vector<hist_t> history;
    int32_t pawn_mat[2], piece_mat[2];
    int8_t piece_count[2], code_count[16];
    uint64_t pawn_bb[2];
};

inline snapshot_t take_snapshot(const position_t &pos) {
    snapshot_t s;
    std::memcpy(s.squares, pos.squares, sizeof s.squares);
    for (int code = 1; code < 15; ++code)
        if (code != 7 && code != 8) s.lists[code] = list_of(pos, code);
    s.ep = pos.ep;
    s.castle = pos.castle;
    s.side = pos.side;
    s.xside = pos.xside;
    s.fifty = pos.fifty;
    s.pawn_count = pos.pawn_count;
    s.move_number = pos.move_number;
    s.ply = pos.ply;
    s.hist_count = pos.hist_count;
    s.nonpawn_total = pos.nonpawn_total;
    s.hash_key = pos.hash_key;
    s.pawn_key = pos.pawn_key;
    s.history.assign(pos.hs, pos.hs + pos.hist_count);
    std::memcpy(s.pawn_mat, pos.pawn_mat, sizeof s.pawn_mat);
    std::memcpy(s.piece_mat, pos.piece_mat, sizeof s.piece_mat);
    std::memcpy(s.piece_count, pos.piece_count, sizeof s.piece_count);
    std::memcpy(s.code_count, pos.code_count, sizeof s.code_count);
    std::memcpy(s.pawn_bb, pos.pawn_bb, sizeof s.pawn_bb);
    return s;
}

// Every piece code, for comparing all lists as sets.
inline const std::vector<int> ALL_CODES = {1, 2, 3, 4, 5, 6, 9, 10, 11, 12, 13, 14};

// What differs between two snapshots, "" when nothing does. The lists of the
// codes in unordered are compared as sets: taking back a capture or a
// promotion links the piece back at the front of its list. The fifty-move
// clock is left out when asked: taking back a capture or a pawn move keeps
// the value the move gave it.
inline std::string snapshot_diff(const snapshot_t &a, const snapshot_t &b, std::vector<int> unordered = {},
                                 bool with_fifty = true) {
    std::string d;
    if (std::memcmp(a.squares, b.squares, sizeof a.squares) != 0) d += " squares";
    for (int code = 1; code < 15; ++code) {
        std::vector<int> x = a.lists[code], y = b.lists[code];
        if (std::find(unordered.begin(), unordered.end(), code) != unordered.end()) {
            std::sort(x.begin(), x.end());
            std::sort(y.begin(), y.end());
        }
        if (x != y) d += " list" + std::to_string(code);
    }
    if (a.ep != b.ep) d += " ep";
    if (a.castle != b.castle) d += " castle";
    if (a.side != b.side || a.xside != b.xside) d += " side";
    if (with_fifty && a.fifty != b.fifty) d += " fifty";
    if (a.pawn_count != b.pawn_count) d += " pawn_count";
    if (a.move_number != b.move_number) d += " move_number";
    if (a.ply != b.ply) d += " ply";
    if (a.hist_count != b.hist_count) d += " hist_count";
    if (a.nonpawn_total != b.nonpawn_total) d += " nonpawn_total";
    if (a.hash_key != b.hash_key) d += " hash_key";
    if (a.pawn_key != b.pawn_key) d += " pawn_key";
    if (a.history.size() != b.history.size() ||
        (!a.history.empty() && std::memcmp(a.history.data(), b.history.data(), a.history.size() * sizeof(hist_t)) != 0))
        d += " history";
    if (std::memcmp(a.pawn_mat, b.pawn_mat, sizeof a.pawn_mat) != 0) d += " pawn_mat";
    if (std::memcmp(a.piece_mat, b.piece_mat, sizeof a.piece_mat) != 0) d += " piece_mat";
    if (std::memcmp(a.piece_count, b.piece_count, sizeof a.piece_count) != 0) d += " piece_count";
    if (std::memcmp(a.code_count, b.code_count, sizeof a.code_count) != 0) d += " code_count";
    if (std::memcmp(a.pawn_bb, b.pawn_bb, sizeof a.pawn_bb) != 0) d += " pawn_bb";
    return d;
}

// The codes whose lists a move may leave in another order once taken back.
inline std::vector<int> reordered_by(const position_t &pos, const move_t &m) {
    std::vector<int> codes;
    if (m.flags & MOVE_CAPTURE) {
        const int c = (m.flags & MOVE_EP) ? m.to - pawn_up(pos.side) : m.to;
        codes.push_back(pos.piece_on(c));
    }
    if (m.flags & MOVE_PROMOTION) codes.push_back(pos.piece_on(m.from));
    return codes;
}

// The key a fresh read of the position's own FEN gives; the position is kept.
inline uint64_t fresh_key(position_t &pos, bool *read_ok = nullptr) {
    const std::string fen = fen_of(pos);
    const auto fresh = std::make_unique<position_t>();
    const bool ok = board_from_fen(*fresh, fen.c_str());
    if (read_ok) *read_ok = ok;
    return fresh->hash_key;
}

}  // namespace move_test
