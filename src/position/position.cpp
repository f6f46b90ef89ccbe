#include "position/position.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "position/attack.h"
#include "position/geometry.h"

namespace {

int code_of_letter(char c) {
    switch (c) {
        case 'P': return W_PAWN;
        case 'N': return W_KNIGHT;
        case 'B': return W_BISHOP;
        case 'R': return W_ROOK;
        case 'Q': return W_QUEEN;
        case 'K': return W_KING;
        case 'p': return B_PAWN;
        case 'n': return B_KNIGHT;
        case 'b': return B_BISHOP;
        case 'r': return B_ROOK;
        case 'q': return B_QUEEN;
        case 'k': return B_KING;
        default: return 0;
    }
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Clears the piece lists and chains the sentinels 241..255 in index order.
void reset_piece_lists(position_t &pos) {
    std::memset(pos.piece, 0, sizeof(pos.piece));
    for (int i = 241; i < 255; ++i) {
        pos.piece[i].next = static_cast<uint8_t>(i + 1);
        pos.piece[i + 1].prev = static_cast<uint8_t>(i);
    }
}

// What a FEN says, read and checked before the position is touched, so that
// a refused FEN leaves the position whole.
struct fen_fields_t {
    uint8_t squares[256];  // laid out as position_t::squares
    int8_t side = -1, xside = -1;
    uint8_t castle = 0, ep = 0;
    int8_t fifty = 0;
    int32_t move_number = 0;
    // The castling field as written, then the rook file of each right held.
    char castle_letters[16] = {};
    int castle_letter_count = 0;
    uint8_t rook_file[4] = {};
    bool shredder = false;

    uint8_t &at(int sq) { return squares[sq + 48]; }
    uint8_t at(int sq) const { return squares[sq + 48]; }
};

// The bit set of the first-rank squares from file a to file b, both included.
uint64_t rank_span(int first_rank, int a, int b) {
    uint64_t set = 0;
    for (int file = a < b ? a : b; file <= (a < b ? b : a); ++file) set |= sq_bit(first_rank + file);
    return set;
}

// The rules, masks and keys of the rights of f, in pos. For the standard
// array they are those the engine always had: e1 and the corners clear the
// rights, and the keys are the plain rights keys.
void set_up_castling(position_t &pos, const fen_fields_t &f) {
    for (uint8_t &keep : pos.castle_keep) keep = 15;
    uint64_t rook_keys[4] = {};
    for (int index = 0; index < 4; ++index) {
        if (!(f.castle & (1 << index))) continue;
        const int colour = index / 2;
        const bool king_side = index % 2 == 0;
        const int first_rank = relative_rank(colour, 0) * 16;
        const int king_from = pos.king_square(colour), rook_from = first_rank + f.rook_file[index];
        const int king_to = first_rank + (king_side ? 6 : 2), rook_to = first_rank + (king_side ? 5 : 3);
        castle_rule_t &rule = pos.castle_rules[index];
        rule.king_from = static_cast<uint8_t>(king_from);
        rule.king_to = static_cast<uint8_t>(king_to);
        rule.rook_from = static_cast<uint8_t>(rook_from);
        rule.rook_to = static_cast<uint8_t>(rook_to);
        rule.path = rank_span(first_rank, file_of(king_from), file_of(king_to));
        rule.empty = (rule.path | rank_span(first_rank, file_of(rook_from), file_of(rook_to))) &
                     ~(sq_bit(king_from) | sq_bit(rook_from));
        pos.castle_keep[king_from] &= static_cast<uint8_t>(~(3 << 2 * colour));
        pos.castle_keep[rook_from] &= static_cast<uint8_t>(~(1 << index));
        const bool corner = file_of(rook_from) == (king_side ? 7 : 0);
        if (!corner || file_of(king_from) != 4) pos.chess960 = 1;
        if (!corner) rook_keys[index] = zobrist_castle_rook[index][file_of(rook_from)];
    }
    for (int rights = 0; rights < 16; ++rights) {
        pos.castle_key[rights] = zobrist_castle[rights];
        for (int index = 0; index < 4; ++index)
            if (rights & (1 << index)) pos.castle_key[rights] ^= rook_keys[index];
    }
    pos.shredder_fen = f.shredder ? 1 : 0;
}

// Sets pos up from checked fields: the board, the lists, counts, material,
// bit sets and keys, with an empty history.
static_assert(offsetof(position_t, nnue) + sizeof(nnue_stack_t) == sizeof(position_t),
              "set_up clears the record up to the accumulator stack, its last member");

void set_up(position_t &pos, const fen_fields_t &f) {
    // The accumulator stack, last in the record and most of its size, only
    // needs its entry marked not computed.
    std::memset(&pos, 0, offsetof(position_t, nnue));
    pos.nnue.clear();
    std::memcpy(pos.squares, f.squares, sizeof(pos.squares));
    pos.side = f.side;
    pos.xside = f.xside;
    pos.castle = f.castle;
    pos.ep = f.ep;
    pos.fifty = f.fifty;
    pos.move_number = f.move_number;
    reset_piece_lists(pos);
    for (int sq = 0; sq < 120; ++sq) {
        if (!on_board(sq)) continue;
        const int code = pos.piece_on(sq);
        if (code == EMPTY) continue;
        pos.list_link(code, sq);
        const int colour = piece_colour(code);
        pos.colour_bb[colour] |= 1ULL << rsz[sq];
        pos.type_bb[piece_type(code)] |= 1ULL << rsz[sq];
        if (piece_type(code) == PAWN) {
            ++pos.code_count[code];
            ++pos.pawn_count;
            pos.pawn_mat[colour] += 100;
            pos.pawn_bb[colour] |= 1ULL << rsz[sq];
        } else if (piece_type(code) != KING) {
            pos.nonpawn_total += pval[code];
            pos.piece_mat[colour] += pval[code];
            ++pos.piece_count[colour];
            ++pos.code_count[code];
        }
    }
    set_up_castling(pos, f);
    pos.hash_key = board_compute_hash_key(pos);
    pos.pawn_key = board_compute_pawn_key(pos);
}

// Reads the FEN into f, forgiving loose fields as noted below; false when
// the text cannot be read.
bool read_fen(const char *fen, fen_fields_t &f) {
    std::memset(f.squares, GUARD, sizeof(f.squares));
    for (int sq = 0; sq < 128; ++sq)
        if (on_board(sq)) f.at(sq) = EMPTY;

    const char *s = fen;
    // Piece placement: ranks wrap by themselves, so '/' is optional.
    int p = 112;
    for (;;) {
        const char c = *s++;
        if (c == '\0') return false;
        if (const int code = code_of_letter(c)) {
            if (!on_board(p)) return false;  // more squares named than a rank holds
            f.at(p) = static_cast<uint8_t>(code);
        } else if (!is_digit(c) && c != ' ' && c != '/') {
            return false;  // no piece has this letter
        }
        if (is_digit(c)) p += c - '1';
        if (c != ' ' && c != '/') ++p;
        if (p == 8) break;
        if (p > 0 && (p & 0x88) != 0) p -= 24;
        if (p < 0 || p > 127) return false;  // the cursor left the board
    }

    // Side to move.
    if (*s == '\0') return false;
    while (*s == ' ') ++s;
    if (*s == 'w' || *s == 'W') {
        f.side = 0;
        f.xside = 1;
    } else if (*s == 'b' || *s == 'B') {
        f.side = 1;
        f.xside = 0;
    } else {
        return false;
    }
    ++s;

    // Castling: a missing or malformed field ends the reading successfully.
    // The letters are read against the board once it is known whole.
    while (*s == ' ') ++s;
    for (;;) {
        const char c = *s;
        const bool letter = std::strchr("KQkq", c) != nullptr || (c >= 'A' && c <= 'H') || (c >= 'a' && c <= 'h');
        if (c == '\0' || (!letter && c != '-')) return true;
        if (letter && f.castle_letter_count < static_cast<int>(sizeof f.castle_letters))
            f.castle_letters[f.castle_letter_count++] = c;
        ++s;
        if (*s == ' ') break;
    }

    // En passant: stored only when the field is closed by a space.
    while (*s == ' ') ++s;
    int file = 0, rank = 0;
    for (;; ++s) {
        const char c = *s;
        if (c == ' ') {
            f.ep = static_cast<uint8_t>(rank * 16 + file);
            break;
        }
        if (c >= 'a' && c <= 'h') file = c - 'a';
        else if (c >= '1' && c <= '8') rank = c - '1';
        else if (c != '-') return true;
    }

    // Half-move clock: the first run of digits, capped at 127 as play caps it.
    while (*s == ' ') ++s;
    if (*s == '\0') return true;
    bool have_clock = false;
    for (; *s != ' '; ++s) {
        if (*s == '\0') return true;
        if (!is_digit(*s) || have_clock) continue;
        int value = 0;
        while (is_digit(s[1]) && value < 1000) value = value * 10 + (*s++ - '0');
        value = value * 10 + (*s - '0');
        if (is_digit(s[1])) value = INT8_MAX;  // absurdly long: beyond the cap
        f.fifty = static_cast<int8_t>(value > INT8_MAX ? INT8_MAX : value);
        have_clock = true;
    }

    // Full-move number.
    while (*s == ' ') ++s;
    if (*s == '\0') return true;
    int number = 0;
    for (; is_digit(*s) && number < 100000000; ++s) number = number * 10 + (*s - '0');
    f.move_number = number;
    return true;
}

// The rights the castling letters name on the board of f, which has one king
// of each colour: K and Q the outermost rook on that side of the king (X-FEN),
// a file letter the rook on that file (X-FEN's inner rooks, Shredder-FEN). A
// letter whose rook or first-rank king is missing names nothing, and of two
// letters for one side of a king the first counts.
void read_castling(fen_fields_t &f) {
    bool only_files = f.castle_letter_count > 0;
    for (int n = 0; n < f.castle_letter_count; ++n) {
        const char c = f.castle_letters[n];
        const int colour = (c >= 'a' && c <= 'z') ? BLACK : WHITE;
        const char upper = static_cast<char>(colour == BLACK ? c - 'a' + 'A' : c);
        const int first_rank = relative_rank(colour, 0) * 16;
        const int rook = make_code(colour, ROOK);
        int king_file = -1;
        for (int file = 0; file < 8; ++file)
            if (f.at(first_rank + file) == make_code(colour, KING)) king_file = file;
        if (king_file < 0) continue;
        int rook_file = -1;
        if (upper == 'K' || upper == 'Q') {
            only_files = false;
            const int edge = upper == 'K' ? 7 : 0, step = upper == 'K' ? -1 : 1;
            for (int file = edge; file != king_file && rook_file < 0; file += step)
                if (f.at(first_rank + file) == rook) rook_file = file;
        } else if (f.at(first_rank + (upper - 'A')) == rook && upper - 'A' != king_file) {
            rook_file = upper - 'A';
        }
        if (rook_file < 0) continue;
        const int index = 2 * colour + (rook_file < king_file ? 1 : 0);
        if (f.castle & (1 << index)) continue;
        f.castle = static_cast<uint8_t>(f.castle | (1 << index));
        f.rook_file[index] = static_cast<uint8_t>(rook_file);
    }
    f.shredder = only_files;
}

// Refuses what the engine cannot play without crashing and drops castling
// rights and en-passant squares that the board contradicts.
bool make_playable(fen_fields_t &f) {
    int kings[2] = {0, 0}, men[2] = {0, 0}, pawns[2] = {0, 0};
    for (int sq = 0; sq < 120; ++sq) {
        if (!on_board(sq) || f.at(sq) == EMPTY) continue;
        const int code = f.at(sq), colour = piece_colour(code);
        ++men[colour];
        if (piece_type(code) == KING) ++kings[colour];
        if (piece_type(code) == PAWN) {
            ++pawns[colour];
            if (rank_of(sq) == 0 || rank_of(sq) == 7) return false;
        }
    }
    for (int c = 0; c < 2; ++c)
        if (kings[c] != 1 || men[c] > 16 || pawns[c] > 8) return false;

    read_castling(f);

    // The square a pawn of the side not to move has just passed over: empty,
    // with its start square empty and the pawn standing in front of it.
    if (f.ep != 0) {
        const int e = f.ep;
        const int forward = pawn_up(f.xside);  // direction the pawn went
        const int pawn = make_code(f.xside, PAWN);
        const int expected_rank = relative_rank(f.side, 5);
        if (!on_board(e) || rank_of(e) != expected_rank || f.at(e) != EMPTY || f.at(e - forward) != EMPTY ||
            f.at(e + forward) != pawn)
            f.ep = 0;
    }
    return true;
}

// Whether the king of the side not to move stands attacked, so that it could
// be taken; f has one king of each colour.
bool king_can_be_taken(const fen_fields_t &f) {
    uint64_t colour_bb[2] = {}, type_bb[8] = {};
    int king = 0;
    for (int sq = 0; sq < 120; ++sq) {
        if (!on_board(sq) || f.at(sq) == EMPTY) continue;
        const int code = f.at(sq);
        colour_bb[piece_colour(code)] |= sq_bit(sq);
        type_bb[piece_type(code)] |= sq_bit(sq);
        if (code == make_code(f.xside, KING)) king = sq;
    }
    const uint64_t occ = colour_bb[WHITE] | colour_bb[BLACK];
    return f.side == WHITE ? attacked_in<WHITE>(type_bb, sq64(king), occ, colour_bb[WHITE])
                           : attacked_in<BLACK>(type_bb, sq64(king), occ, colour_bb[BLACK]);
}

// Whether the rook of a right is the outermost one of its colour on its
// side of the king, which X-FEN names K or Q.
bool outermost_rook(const position_t &pos, int index) {
    const castle_rule_t &rule = pos.castle_rules[index];
    const int step = index % 2 == 0 ? 1 : -1;
    for (int sq = rule.rook_from + step; on_board(sq); sq += step)
        if (pos.piece_on(sq) == make_code(index / 2, ROOK)) return false;
    return true;
}

// The castling letters of the rights held, white's king side first.
char *write_castling(const position_t &pos, char *o) {
    bool standard = true;
    for (int index = 0; index < 4; ++index) {
        const castle_rule_t &rule = pos.castle_rules[index];
        if ((pos.castle & (1 << index)) &&
            (file_of(rule.king_from) != 4 || file_of(rule.rook_from) != (index % 2 == 0 ? 7 : 0)))
            standard = false;
    }
    for (int index = 0; index < 4; ++index) {
        if (!(pos.castle & (1 << index))) continue;
        const bool black = index >= 2;
        char letter = "KQ"[index % 2];
        if (!standard && (pos.shredder_fen || !outermost_rook(pos, index)))
            letter = static_cast<char>('A' + file_of(pos.castle_rules[index].rook_from));
        *o++ = black ? static_cast<char>(letter - 'A' + 'a') : letter;
    }
    return o;
}

}  // namespace

uint64_t board_compute_hash_key(const position_t &pos) {
    uint64_t key = 0;
    for (int sq = 0; sq < 120; ++sq)
        if (on_board(sq) && pos.piece_on(sq) != EMPTY) key ^= zobrist_psq[pos.piece_on(sq)][sq];
    return key ^ pos.castle_key[pos.castle] ^ zobrist_ep[pos.ep] ^ zobrist_side[pos.side];
}

uint64_t board_compute_pawn_key(const position_t &pos) {
    uint64_t key = 0;
    for (int sq = 0; sq < 120; ++sq)
        if (on_board(sq) && piece_type(pos.piece_on(sq)) == PAWN) key ^= zobrist_psq[pos.piece_on(sq)][sq];
    return key;
}

bool board_from_fen(position_t &pos, const char *fen) {
    if (fen == nullptr || fen[0] == '\0') return false;
    fen_fields_t f;
    if (!read_fen(fen, f) || !make_playable(f)) return false;
    if (king_can_be_taken(f)) return false;
    set_up(pos, f);
    return true;
}

int board_to_fen(position_t &pos, char *out) {
    static constexpr char letters[] = " PNBRQK  pnbrqk ";
    char *o = out;
    for (int rank = 7; rank >= 0; --rank) {
        int run = 0;
        for (int file = 0; file < 8; ++file) {
            const int code = pos.piece_on(rank * 16 + file);
            if (code == EMPTY || code == 0) {
                ++run;
                continue;
            }
            if (run) *o++ = static_cast<char>('0' + run);
            run = 0;
            *o++ = letters[code & 15];
        }
        if (run) *o++ = static_cast<char>('0' + run);
        *o++ = rank ? '/' : ' ';
    }
    *o++ = pos.side == 0 ? 'w' : 'b';
    *o++ = ' ';
    if (pos.castle == 0) *o++ = '-';
    o = write_castling(pos, o);
    *o++ = ' ';
    if (pos.ep) {
        *o++ = static_cast<char>('a' + (pos.ep & 7));
        *o++ = static_cast<char>('1' + (pos.ep >> 4));
    } else {
        *o++ = '-';
    }
    if (pos.fifty < 0) pos.fifty = 0;
    std::sprintf(o, " %d %d", pos.fifty, pos.move_number);
    return 0;
}

int board_trim_history(position_t &pos) {
    int keep_from = 0;
    for (int i = pos.hist_count - 1; i >= 0; --i) {
        const hist_t &h = pos.hs[i];
        if (h.captured != 0 || piece_type(h.moved) == PAWN) {
            keep_from = i + 1;
            break;
        }
    }
    constexpr int max_kept = HIST_SIZE - HIST_SEARCH_RESERVE;
    if (pos.hist_count - keep_from > max_kept) keep_from = pos.hist_count - max_kept;
    if (keep_from == 0) return 0;
    const int kept = pos.hist_count - keep_from;
    std::memmove(pos.hs, pos.hs + keep_from, sizeof(hist_t) * static_cast<std::size_t>(kept));
    pos.hist_count = kept;
    return keep_from;
}

bool board_is_consistent(const position_t &pos) {
    for (int i = 0; i < 256; ++i) {
        const int sq = i - 48;
        if (sq >= 0 && sq < 128 && on_board(sq)) {
            const int c = pos.squares[i];
            if (c != EMPTY && !(c >= 1 && c <= 14 && c != 7 && c != 8)) return false;
        } else if (pos.squares[i] != GUARD) {
            return false;
        }
    }
    if (pos.xside != 1 - pos.side || (pos.side != 0 && pos.side != 1)) return false;

    // Every list holds exactly the squares of its code, each once.
    int listed = 0, placed = 0;
    for (int code = 1; code < 15; ++code) {
        if (code == 7 || code == 8) continue;
        int n = 0, prev = list_head(code);
        for (int sq = pos.piece[prev].next; sq < LIST_END; prev = sq, sq = pos.piece[sq].next) {
            if (!on_board(sq) || pos.piece_on(sq) != code || pos.piece[sq].prev != prev || ++n > 16) return false;
        }
        listed += n;
    }
    int8_t code_count[16] = {};
    int32_t pawn_mat[2] = {}, piece_mat[2] = {}, nonpawn = 0;
    int8_t piece_count[2] = {}, pawn_count = 0;
    uint64_t pawn_bb[2] = {}, colour_bb[2] = {}, type_bb[8] = {};
    for (int sq = 0; sq < 120; ++sq) {
        if (!on_board(sq) || pos.piece_on(sq) == EMPTY) continue;
        ++placed;
        const int code = pos.piece_on(sq), colour = piece_colour(code);
        colour_bb[colour] |= 1ULL << rsz[sq];
        type_bb[piece_type(code)] |= 1ULL << rsz[sq];
        if (piece_type(code) == PAWN) {
            ++code_count[code];
            ++pawn_count;
            pawn_mat[colour] += 100;
            pawn_bb[colour] |= 1ULL << rsz[sq];
        } else if (piece_type(code) != KING) {
            ++code_count[code];
            ++piece_count[colour];
            piece_mat[colour] += pval[code];
            nonpawn += pval[code];
        }
    }
    if (listed != placed) return false;
    for (int i = 0; i < 16; ++i)
        if (code_count[i] != pos.code_count[i]) return false;
    for (int t = 0; t < 8; ++t)
        if (type_bb[t] != pos.type_bb[t]) return false;
    for (int c = 0; c < 2; ++c)
        if (pawn_mat[c] != pos.pawn_mat[c] || piece_mat[c] != pos.piece_mat[c] ||
            piece_count[c] != pos.piece_count[c] || pawn_bb[c] != pos.pawn_bb[c] ||
            colour_bb[c] != pos.colour_bb[c])
            return false;
    return nonpawn == pos.nonpawn_total && pawn_count == pos.pawn_count &&
           board_compute_hash_key(pos) == pos.hash_key && board_compute_pawn_key(pos) == pos.pawn_key;
}
