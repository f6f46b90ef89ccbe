/*
 * Translates between typed chess moves and the generator's move words, in both directions. Reading
 * turns the text into a pattern without looking at the board, then compares the pseudo-legal list
 * with that pattern and lets make and undo decide legality. Writing takes the piece, origin and
 * flags from the position before the move, then plays the move to find the closing mark. The
 * position is passed as non-const because of these trial moves, which are taken back again.
 */
#include "moves/san.h"

#include <cstring>

#include "moves/evasion.h"
#include "moves/makemove.h"
#include "moves/move.h"
#include "moves/movegen.h"
#include "position/attack.h"
#include "position/position.h"

namespace {

constexpr char PIECE_LETTERS[8] = {0, 0, 'N', 'B', 'R', 'Q', 'K', 0};

// What a typed move names. Type 0 is castling, to the king's file castle_file.
struct san_pattern_t {
    // Stays 0 unless a piece or pawn move is parsed, so the castling branches of read_pattern set
    // castle_file alone.
    int type = 0;
    int castle_file = 0;
    int from_file = -1;  // -1: not given
    int from_rank = -1;
    int to = 0;
    bool capture = false;
    int promotion = 0;   // piece type, 0 for none
};

int piece_of_letter(char c) {
    for (int type = KNIGHT; type <= KING; ++type)
        if (PIECE_LETTERS[type] == c) return type;
    return 0;
}

// Promotions may be written in either case: after a rank digit or '=' a
// letter cannot be a file.
int promotion_of_letter(char c) {
    const int type = piece_of_letter(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
    return type == KING ? 0 : type;
}

bool is_file(char c) { return c >= 'a' && c <= 'h'; }
bool is_rank(char c) { return c >= '1' && c <= '8'; }

// Eats the text from both ends until only the origin hint is left. "Nbxd7+" loses the +, N gives
// the type, d7 gives to = 6 * 16 + 3 = 99, x sets capture, and the remaining b gives from_file 1.
bool read_pattern(const char *text, san_pattern_t *p) {
    char buf[16];
    std::size_t len = std::strlen(text);
    // Leaves room for the NUL; longer text is refused, not cut.
    if (len >= sizeof buf) return false;
    std::memcpy(buf, text, len);
    while (len > 0 && std::strchr(" +#!?", buf[len - 1]) != nullptr) --len;
    buf[len] = '\0';

    for (const char *castle : {"O-O-O", "0-0-0", "o-o-o"})
        if (std::strcmp(buf, castle) == 0) {
            p->castle_file = 2;
            return true;
        }
    for (const char *castle : {"O-O", "0-0", "o-o"})
        if (std::strcmp(buf, castle) == 0) {
            p->castle_file = 6;
            return true;
        }

    std::size_t start = 0;
    p->type = PAWN;
    if (const int type = piece_of_letter(buf[0])) {
        p->type = type;
        start = 1;
    }
    // Has to go before the destination is read, which expects the square in the last two
    // characters: "e8=Q" shrinks from 4 to 2, "e8Q" from 3 to 2.
    if (p->type == PAWN && len >= 3) {
        if (const int promotion = promotion_of_letter(buf[len - 1])) {
            if (buf[len - 2] == '=') {
                p->promotion = promotion;
                len -= 2;
            } else if (is_rank(buf[len - 2])) {
                p->promotion = promotion;
                len -= 1;
            }
        }
    }
    // The length test must stay first: "a=Q" arrives here with len 1, and the unsigned len - 2
    // would wrap.
    if (len < start + 2 || !is_file(buf[len - 2]) || !is_rank(buf[len - 1])) return false;
    p->to = (buf[len - 1] - '1') * 16 + (buf[len - 2] - 'a');
    len -= 2;
    if (len > start && (buf[len - 1] == 'x' || buf[len - 1] == ':')) {
        p->capture = true;
        --len;
    }
    // What is left between the piece letter and the capture mark says where
    // the piece comes from: a file, a rank or a square.
    const std::size_t given = len - start;
    if (given > 2) return false;
    if (given == 2) {
        if (!is_file(buf[start]) || !is_rank(buf[start + 1])) return false;
        p->from_file = buf[start] - 'a';
        p->from_rank = buf[start + 1] - '1';
    } else if (given == 1) {
        if (is_file(buf[start])) p->from_file = buf[start] - 'a';
        else if (is_rank(buf[start])) p->from_rank = buf[start] - '1';
        else return false;
    }
    // A pawn's capture names the file the pawn comes from.
    return !(p->type == PAWN && p->capture && p->from_file < 0);
}

// A hint left out accepts any origin, and a capture typed without its x still fits.
bool fits(const position_t &pos, const san_pattern_t &p, uint32_t move) {
    const int from = move_from(move), to = move_to(move), flags = move_flags(move);
    if (p.type == 0) return (flags & MOVE_CASTLE) && file_of(to) == p.castle_file;
    // Castling is excluded here, so "Kg1" matches an ordinary king step only.
    if ((flags & MOVE_CASTLE) || to != p.to || piece_type(pos.piece_on(from)) != p.type) return false;
    if (p.from_file >= 0 && file_of(from) != p.from_file) return false;
    if (p.from_rank >= 0 && rank_of(from) != p.from_rank) return false;
    if (p.capture && !(flags & MOVE_CAPTURE)) return false;
    // Compared even when none was typed: a bare "e8" fits none of the four promotions, and "e4=Q"
    // fits no ordinary push.
    return piece_type(move_promotion(move)) == p.promotion;
}

bool is_legal_move(position_t &pos, uint32_t move) {
    if (!move_make(pos, move)) return false;
    move_undo(pos);
    return true;
}

void write_square(int sq, char *out, int &n) {
    out[n++] = static_cast<char>('a' + file_of(sq));
    out[n++] = static_cast<char>('1' + rank_of(sq));
}

// The file, the rank or both of the moving piece, when another piece of its
// kind can legally go to the same square.
void write_disambiguation(position_t &pos, uint32_t move, char *out, int &n) {
    const int from = move_from(move), to = move_to(move), code = pos.piece_on(from);
    bool rival = false, same_file = false, same_rank = false;
    move_t list[MAX_MOVES];
    const int count = move_gen(pos, list);
    for (int i = 0; i < count; ++i) {
        const uint32_t other = move_word(list[i]);
        const int other_from = move_from(other);
        if (move_to(other) != to || other_from == from || pos.piece_on(other_from) != code) continue;
        // Legality is tried last, since it costs a make and undo; a pinned rival forces no extra
        // character.
        if ((move_flags(other) & MOVE_CASTLE) || !is_legal_move(pos, other)) continue;
        rival = true;
        // Gathered over all rivals, which need not be the same piece: for a queen going h4 to e1,
        // one on h1 shares the file and one on e4 the rank, so the whole square h4 is written.
        same_file |= file_of(other_from) == file_of(from);
        same_rank |= rank_of(other_from) == rank_of(from);
    }
    if (!rival) return;
    if (!same_file) {
        out[n++] = static_cast<char>('a' + file_of(from));
    } else if (!same_rank) {
        out[n++] = static_cast<char>('1' + rank_of(from));
    } else {
        write_square(from, out, n);
    }
}

}  // namespace

san_status san_to_move(position_t &pos, const char *text, uint32_t *move) {
    *move = 0;
    san_pattern_t pattern;
    if (!read_pattern(text, &pattern)) return san_status::not_san;
    move_t list[MAX_MOVES];
    const int count = move_gen(pos, list);
    int found = 0;
    for (int i = 0; i < count; ++i) {
        const uint32_t candidate = move_word(list[i]);
        if (!fits(pos, pattern, candidate) || !is_legal_move(pos, candidate)) continue;
        // Counts legal fits only, and the second one settles the answer.
        if (++found > 1) {
            *move = 0;
            return san_status::ambiguous;
        }
        *move = candidate;
    }
    return found == 1 ? san_status::found : san_status::no_such_move;
}

int move_to_san(position_t &pos, uint32_t move, char *out) {
    const int from = move_from(move), to = move_to(move), flags = move_flags(move);
    int n = 0;
    if (flags & MOVE_CASTLE) {
        const char *castle = file_of(to) == 6 ? "O-O" : "O-O-O";
        while (*castle) out[n++] = *castle++;
    } else {
        const int type = piece_type(pos.piece_on(from));
        if (type == PAWN) {
            // The file is enough for a pawn, as two pawns capturing on one square come from
            // different files.
            if (flags & MOVE_CAPTURE) out[n++] = static_cast<char>('a' + file_of(from));
        } else {
            out[n++] = PIECE_LETTERS[type];
            write_disambiguation(pos, move, out, n);
        }
        if (flags & MOVE_CAPTURE) out[n++] = 'x';
        write_square(to, out, n);
        if (const int promotion = piece_type(move_promotion(move))) {
            out[n++] = '=';
            out[n++] = PIECE_LETTERS[promotion];
        }
    }
    if (move_make(pos, move)) {
        // The opponent is to move now, so this asks about their king. Testing check first keeps
        // stalemate from being marked as mate.
        if (in_check(pos)) out[n++] = first_legal_move(pos) != 0 ? '+' : '#';
        move_undo(pos);
    }
    out[n] = '\0';
    return n;
}

int last_move_to_san(position_t &pos, char *out) {
    out[0] = '\0';
    if (pos.hist_count == 0) return 0;
    // Copied out before the undo, because the same word is needed to write the text and to replay
    // the move.
    const uint32_t move = pos.hs[pos.hist_count - 1].move;
    move_undo(pos);
    const int n = move_to_san(pos, move, out);
    move_make(pos, move);
    return n;
}
