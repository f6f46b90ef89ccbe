/*
 * Converts between an engine position, the 32-byte record, its unpacked fields and a FEN.
 * pack_position and unpack_position both walk the occupied squares from the lowest bit up, so
 * nibble n belongs to the n-th set bit of the occupancy, counted from 0. pack_fen goes through an
 * engine position, while packed_fen needs only the unpacked fields.
 */
#include "packed_position.h"

#include <bit>
#include <cstring>
#include <filesystem>
#include <memory>

#include "position/attack.h"
#include "position/position.h"

static_assert(std::endian::native == std::endian::little, "records are read and written in place");

packed_position_t pack_position(const position_t &pos, int score, float result, uint8_t flags) {
    packed_position_t p{};
    const uint64_t occupied = pos.occupied_bb();
    std::memcpy(p.occupancy, &occupied, sizeof occupied);
    int n = 0;
    for (uint64_t rest = occupied; rest != 0; rest &= rest - 1, ++n) {
        const int code = pos.piece_on(rsu[std::countr_zero(rest)]);
        // Even n fills the low nibble, odd n the high one: n = 5 goes to the high half of
        // pieces[2]. The OR relies on p starting zeroed.
        p.pieces[n / 2] |= static_cast<uint8_t>((code & 15) << (4 * (n & 1)));
    }
    p.score = static_cast<int16_t>(score > PACKED_SCORE_LIMIT    ? PACKED_SCORE_LIMIT
                                   : score < -PACKED_SCORE_LIMIT ? -PACKED_SCORE_LIMIT
                                                                 : score);
    // The engine's ep is 0 for none, the record's is 64, since 0 there means a1. Black to move
    // without en passant gives 0x80 | 64 = 0xC0.
    p.side_ep = static_cast<uint8_t>((pos.side == BLACK ? 0x80 : 0) | (pos.ep != 0 ? rsz[pos.ep] : PACKED_NO_EP));
    p.castle = pos.castle & 15;
    p.halfmove = static_cast<uint8_t>(pos.fifty < 0 ? 0 : pos.fifty);
    set_packed_result(p, result);
    p.flags = flags;
    if (in_check(pos)) p.flags |= PACKED_IN_CHECK;
    return p;
}

void set_packed_result(packed_position_t &p, float result) {
    // The cuts lie midway between the three results, so no exact float comparison is needed.
    p.result = result >= 0.75f ? 2 : result <= 0.25f ? 0 : 1;
}

bool unpack_position(const packed_position_t &p, unpacked_position_t *out) {
    unpacked_position_t u{};
    uint64_t occupied = 0;
    std::memcpy(&occupied, p.occupancy, sizeof occupied);
    // Has to come before the loop: pieces holds 32 nibbles, and a 33rd square would read past it.
    if (std::popcount(occupied) > 32) return false;
    int n = 0, kings[2] = {0, 0};
    for (uint64_t rest = occupied; rest != 0; rest &= rest - 1, ++n) {
        const int code = (p.pieces[n / 2] >> (4 * (n & 1))) & 15;
        const int type = code & 7;
        // Refuses types 0 and 7, which leaves codes 1-6 and 9-14, all of them letters in
        // packed_fen's table.
        if (type < PAWN || type > KING) return false;
        if (type == KING) ++kings[code >> 3];
        u.board[std::countr_zero(rest)] = static_cast<uint8_t>(code);
    }
    const int ep = p.side_ep & 0x7F;
    if (kings[0] != 1 || kings[1] != 1 || ep > PACKED_NO_EP || p.result > 2) return false;
    u.side = p.side_ep >> 7;
    u.ep = ep == PACKED_NO_EP ? -1 : ep;
    u.castle = p.castle & 15;
    u.halfmove = p.halfmove;
    u.score = p.score;
    u.result = p.result * 0.5f;
    // The fields are gathered in u and copied out last, so a refused record leaves *out unchanged.
    u.flags = p.flags;
    *out = u;
    return true;
}

std::string packed_fen(const unpacked_position_t &u) {
    // Indexed by piece code; the blanks at 0, 7 and 8 are codes that no piece has.
    static constexpr char letters[] = " PNBRQK  pnbrqk";
    std::string fen;
    for (int rank = 7; rank >= 0; --rank) {
        int empty = 0;
        for (int file = 0; file < 8; ++file) {
            const int code = u.board[rank * 8 + file];
            if (code == 0) {
                ++empty;
                continue;
            }
            if (empty != 0) fen += static_cast<char>('0' + empty);
            empty = 0;
            fen += letters[code];
        }
        if (empty != 0) fen += static_cast<char>('0' + empty);
        if (rank != 0) fen += '/';
    }
    fen += u.side == 0 ? " w " : " b ";
    if (u.castle == 0) fen += '-';
    if (u.castle & CASTLE_WK) fen += 'K';
    if (u.castle & CASTLE_WQ) fen += 'Q';
    if (u.castle & CASTLE_BK) fen += 'k';
    if (u.castle & CASTLE_BQ) fen += 'q';
    fen += ' ';
    if (u.ep < 0) {
        fen += '-';
    } else {
        // Square 20 gives file 4 and rank 2, written as e3.
        fen += static_cast<char>('a' + (u.ep & 7));
        fen += static_cast<char>('1' + (u.ep >> 3));
    }
    fen += ' ' + std::to_string(u.halfmove) + " 1";
    return fen;
}

bool pack_fen(const std::string &fen, int score, float result, uint8_t flags, packed_position_t *out) {
    // The undo history makes a position too large for the stack of a worker thread.
    const auto pos = std::make_unique<position_t>();
    if (!board_from_fen(*pos, fen.c_str())) return false;
    *out = pack_position(*pos, score, result, flags);
    return true;
}

int64_t packed_file_records(const std::string &path) {
    std::error_code error;
    const uintmax_t size = std::filesystem::file_size(path, error);
    if (error) return -1;
    // The division drops a partial record: 100 bytes count as 3.
    return static_cast<int64_t>(size / sizeof(packed_position_t));
}
