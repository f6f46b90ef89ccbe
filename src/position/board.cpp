/*
 * Reads a FEN into the single global position, writes it back out, trims the undo history and
 * checks the incremental fields against the squares. Loading runs in stages: read_fen fills the
 * squares and state fields, make_playable refuses or corrects them, and finish_set_up then derives
 * lists, material, bit sets and keys. That order matters, because the hash key must cover the
 * castling rights and en-passant square left after correction. board_from_fen drives the stages
 * and puts the saved position back when one fails.
 */
#include "position/board.h"

#include <cstdio>
#include <cstring>

#include "position/attack.h"
#include "position/geometry.h"

board_t board_;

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
void reset_piece_lists() {
    std::memset(piece, 0, sizeof(board_.piece));
    // List heads are 255 - code, so 241 heads the black kings and 254 the white pawns. An empty
    // list's head thus points at the next sentinel, an index not below LIST_END, which ends a walk
    // at once. Sentinel 255 heads no piece list: it closes the last one and gives list_link a node
    // whose prev it can write.
    for (int i = 241; i < 255; ++i) {
        piece[i].next = static_cast<uint8_t>(i + 1);
        piece[i + 1].prev = static_cast<uint8_t>(i);
    }
}

// Links every piece and sets the counts, material and pawn sets from the squares.
void finish_set_up() {
    // The sentinels must be chained before the first list_link, which splices in ahead of the
    // head's current next. The totals below are added to, not assigned, so they rely on read_fen
    // having zeroed the board.
    reset_piece_lists();
    for (int sq = 0; sq < 120; ++sq) {
        if (!on_board(sq)) continue;
        const int code = square[sq];
        if (code == EMPTY) continue;
        // Linking at the front while squares ascend leaves each list in descending order: white
        // pawns on a2 to h2 (16 to 23) are walked from 23 down.
        list_link(code, sq);
        const int colour = piece_colour(code);
        board->colour_bb[colour] |= 1ULL << rsz[sq];
        board->type_bb[piece_type(code)] |= 1ULL << rsz[sq];
        if (piece_type(code) == PAWN) {
            ++board->code_count[code];
            ++board->pawn_count;
            board->pawn_mat[colour] += 100;
            board->pawn_bb[colour] |= 1ULL << rsz[sq];
        } else if (piece_type(code) != KING) {
            board->nonpawn_total += pval[code];
            board->piece_mat[colour] += pval[code];
            ++board->piece_count[colour];
            ++board->code_count[code];
        }
    }
    board->hash_key = board_compute_hash_key();
    board->pawn_key = board_compute_pawn_key();
}

// Reads the FEN into board_, forgiving loose fields as noted below; false when
// the text cannot be read. The caller restores the old position on failure.
bool read_fen(const char *fen) {
    // Zeroing everything also empties the undo history and supplies the defaults (no rights, no
    // en-passant square, clock 0, move number 0) that stand when the text ends early.
    std::memset(&board_, 0, sizeof(board_));
    std::memset(board_.squares, GUARD, sizeof(board_.squares));
    for (int sq = 0; sq < 128; ++sq)
        if (on_board(sq)) square[sq] = EMPTY;
    board->side = board->xside = -1;

    const char *s = fen;
    // Piece placement: ranks wrap by themselves, so '/' is optional.
    int p = 112;
    // The cursor starts on a8 (112) and moves toward the h-file. Past h8 it is 120, which has a
    // 0x88 bit set, and subtracting 24 gives 96, the square a7. Rank 1 ends at exactly 8, tested
    // before the wrap, and that finishes the placement.
    for (;;) {
        const char c = *s++;
        if (c == '\0') return false;
        if (const int code = code_of_letter(c)) {
            if (!on_board(p)) return false;  // more squares named than a rank holds
            square[p] = static_cast<uint8_t>(code);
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
        board->side = 0;
        board->xside = 1;
    } else if (*s == 'b' || *s == 'B') {
        board->side = 1;
        board->xside = 0;
    } else {
        return false;
    }
    ++s;

    // Castling: a missing or malformed field ends the reading successfully.
    while (*s == ' ') ++s;
    for (;;) {
        const char c = *s;
        if (c == 'K') board->castle |= CASTLE_WK;
        else if (c == 'Q') board->castle |= CASTLE_WQ;
        else if (c == 'k') board->castle |= CASTLE_BK;
        else if (c == 'q') board->castle |= CASTLE_BQ;
        else if (c != '-') return true;
        ++s;
        if (*s == ' ') break;
    }

    // En passant: stored only when the field is closed by a space.
    while (*s == ' ') ++s;
    int file = 0, rank = 0;
    for (;; ++s) {
        const char c = *s;
        if (c == ' ') {
            // For e3, file is 4 and rank is 2, so 2 * 16 + 4 = 36. A lone '-' leaves both at 0,
            // which stands for no en-passant square.
            board->ep = static_cast<uint8_t>(rank * 16 + file);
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
        // For "50" the loop takes the 5 and stops on the 0, which the line after it adds, leaving
        // s on the last digit for the outer ++s. The bound of 1000 keeps value from overflowing on
        // a long run.
        int value = 0;
        while (is_digit(s[1]) && value < 1000) value = value * 10 + (*s++ - '0');
        value = value * 10 + (*s - '0');
        if (is_digit(s[1])) value = INT8_MAX;  // absurdly long: beyond the cap
        board->fifty = static_cast<int8_t>(value > INT8_MAX ? INT8_MAX : value);
        have_clock = true;
    }

    // Full-move number.
    while (*s == ' ') ++s;
    if (*s == '\0') return true;
    int number = 0;
    for (; is_digit(*s) && number < 100000000; ++s) number = number * 10 + (*s - '0');
    board->move_number = number;
    return true;
}

// Refuses what the engine cannot play without crashing and drops castling
// rights and en-passant squares that the board contradicts.
bool make_playable() {
    int kings[2] = {0, 0}, men[2] = {0, 0}, pawns[2] = {0, 0};
    for (int sq = 0; sq < 120; ++sq) {
        if (!on_board(sq) || square[sq] == EMPTY) continue;
        const int code = square[sq], colour = piece_colour(code);
        ++men[colour];
        if (piece_type(code) == KING) ++kings[colour];
        if (piece_type(code) == PAWN) {
            ++pawns[colour];
            if (rank_of(sq) == 0 || rank_of(sq) == 7) return false;
        }
    }
    // The men count includes the king and pawns, so 16 is a full starting army. The same limit
    // lets board_is_consistent treat a list longer than 16 as broken.
    for (int c = 0; c < 2; ++c)
        if (kings[c] != 1 || men[c] > 16 || pawns[c] > 8) return false;

    struct right_t { uint8_t bit, king_sq, rook_sq, king, rook; };
    constexpr right_t rights[4] = {{CASTLE_WK, E1, H1, W_KING, W_ROOK},
                                   {CASTLE_WQ, E1, A1, W_KING, W_ROOK},
                                   {CASTLE_BK, E8, H8, B_KING, B_ROOK},
                                   {CASTLE_BQ, E8, A8, B_KING, B_ROOK}};
    for (const right_t &r : rights)
        if (square[r.king_sq] != r.king || square[r.rook_sq] != r.rook) board->castle &= ~r.bit;

    // The square a pawn of the side not to move has just passed over: empty,
    // with its start square empty and the pawn standing in front of it.
    if (board->ep != 0) {
        const int e = board->ep;
        const int forward = pawn_up(board->xside);  // direction the pawn went
        const int pawn = make_code(board->xside, PAWN);
        const int expected_rank = relative_rank(board->side, 5);
        // With white to move and ep on e6 (84), forward is -16: e7 (100) must be empty and e5 (68)
        // must hold a black pawn. The on-board and rank tests come first, so the squares read on
        // either side of e lie on the board.
        if (!on_board(e) || rank_of(e) != expected_rank || square[e] != EMPTY || square[e - forward] != EMPTY ||
            square[e + forward] != pawn)
            board->ep = 0;
    }
    return true;
}

}  // namespace

uint64_t board_compute_hash_key() {
    uint64_t key = 0;
    for (int sq = 0; sq < 120; ++sq)
        if (on_board(sq) && square[sq] != EMPTY) key ^= zobrist_psq[square[sq]][sq];
    // The state fields serve as table indexes, so side must be 0 or 1 by now, not the -1 that
    // read_fen starts from.
    return key ^ zobrist_castle[board->castle] ^ zobrist_ep[board->ep] ^ zobrist_side[board->side];
}

uint64_t board_compute_pawn_key() {
    uint64_t key = 0;
    // EMPTY is 0x20, whose type bits are 0, so the pawn test alone also skips empty squares.
    for (int sq = 0; sq < 120; ++sq)
        if (on_board(sq) && piece_type(square[sq]) == PAWN) key ^= zobrist_psq[square[sq]][sq];
    return key;
}

bool board_from_fen(const char *fen) {
    if (fen == nullptr || fen[0] == '\0') return false;
    // A board_t with its HIST_SIZE undo records takes tens of kilobytes, which static storage
    // keeps off the stack. The copy is shared between calls, so two must not overlap.
    static board_t previous;
    previous = board_;
    if (!read_fen(fen) || !make_playable()) {
        board_ = previous;
        return false;
    }
    // This has to precede the check test, since king_square reads the piece list built here.
    finish_set_up();
    // The side not to move must not stand in check: its king could be taken.
    if (is_sq_attacked(king_square(board->xside), board->side)) {
        board_ = previous;
        return false;
    }
    return true;
}

int board_to_fen(char *out) {
    static constexpr char letters[] = " PNBRQK  pnbrqk ";
    char *o = out;
    for (int rank = 7; rank >= 0; --rank) {
        int run = 0;
        for (int file = 0; file < 8; ++file) {
            const int code = square[rank * 16 + file];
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
    *o++ = board->side == 0 ? 'w' : 'b';
    *o++ = ' ';
    if (board->castle == 0) *o++ = '-';
    if (board->castle & CASTLE_WK) *o++ = 'K';
    if (board->castle & CASTLE_WQ) *o++ = 'Q';
    if (board->castle & CASTLE_BK) *o++ = 'k';
    if (board->castle & CASTLE_BQ) *o++ = 'q';
    *o++ = ' ';
    if (board->ep) {
        *o++ = static_cast<char>('a' + (board->ep & 7));
        *o++ = static_cast<char>('1' + (board->ep >> 4));
    } else {
        *o++ = '-';
    }
    if (board->fifty < 0) board->fifty = 0;
    // The leading space closes the en-passant field, which read_fen requires before it stores the
    // square.
    std::sprintf(o, " %d %d", board->fifty, board->move_number);
    return 0;
}

int board_trim_history() {
    int keep_from = 0;
    // Searching back from the newest record finds the last irreversible move. That record is
    // dropped as well, since keep_from is one past it.
    for (int i = board->hist_count - 1; i >= 0; --i) {
        const hist_t &h = hs[i];
        if (h.captured != 0 || piece_type(h.moved) == PAWN) {
            keep_from = i + 1;
            break;
        }
    }
    constexpr int max_kept = HIST_SIZE - HIST_SEARCH_RESERVE;
    // At most 1024 - 320 = 704 records stay. With 900 records and the last capture at index 100,
    // keep_from is 101 and 799 would remain, so it rises to 196.
    if (board->hist_count - keep_from > max_kept) keep_from = board->hist_count - max_kept;
    if (keep_from == 0) return 0;
    const int kept = board->hist_count - keep_from;
    std::memmove(hs, hs + keep_from, sizeof(hist_t) * static_cast<std::size_t>(kept));
    board->hist_count = kept;
    return keep_from;
}

bool board_is_consistent() {
    for (int i = 0; i < 256; ++i) {
        const int sq = i - 48;
        if (sq >= 0 && sq < 128 && on_board(sq)) {
            const int c = board_.squares[i];
            if (c != EMPTY && !(c >= 1 && c <= 14 && c != 7 && c != 8)) return false;
        } else if (board_.squares[i] != GUARD) {
            return false;
        }
    }
    if (board->xside != 1 - board->side || (board->side != 0 && board->side != 1)) return false;

    // Every list holds exactly the squares of its code, each once.
    int listed = 0, placed = 0;
    for (int code = 1; code < 15; ++code) {
        if (code == 7 || code == 8) continue;
        int n = 0, prev = list_head(code);
        for (int sq = piece[prev].next; sq < LIST_END; prev = sq, sq = piece[sq].next) {
            // Checking prev at every step proves the back links that list_unlink relies on, and
            // the limit of 16 ends a walk through a looping chain.
            if (!on_board(sq) || square[sq] != code || piece[sq].prev != prev || ++n > 16) return false;
        }
        listed += n;
    }
    int8_t code_count[16] = {};
    int32_t pawn_mat[2] = {}, piece_mat[2] = {}, nonpawn = 0;
    int8_t piece_count[2] = {}, pawn_count = 0;
    uint64_t pawn_bb[2] = {}, colour_bb[2] = {}, type_bb[8] = {};
    for (int sq = 0; sq < 120; ++sq) {
        if (!on_board(sq) || square[sq] == EMPTY) continue;
        ++placed;
        const int code = square[sq], colour = piece_colour(code);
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
    // Each listed square was seen to hold its list's code, so equal totals mean no piece on the
    // board is missing from its list.
    if (listed != placed) return false;
    for (int i = 0; i < 16; ++i)
        if (code_count[i] != board->code_count[i]) return false;
    for (int t = 0; t < 8; ++t)
        if (type_bb[t] != board->type_bb[t]) return false;
    for (int c = 0; c < 2; ++c)
        if (pawn_mat[c] != board->pawn_mat[c] || piece_mat[c] != board->piece_mat[c] ||
            piece_count[c] != board->piece_count[c] || pawn_bb[c] != board->pawn_bb[c] ||
            colour_bb[c] != board->colour_bb[c])
            return false;
    return nonpawn == board->nonpawn_total && pawn_count == board->pawn_count &&
           board_compute_hash_key() == board->hash_key && board_compute_pawn_key() == board->pawn_key;
}
