#include "moves/perft.h"

#include <cassert>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "moves/evasion.h"
#include "moves/makemove.h"
#include "moves/move.h"
#include "moves/movegen.h"
#include "position/attack.h"
#include "position/position.h"
#include "support/mem.h"
#include "support/text.h"

namespace {

constexpr std::size_t PHT_BYTES = sizeof(perft_entry_t) * PERFT_TABLE_SIZE;
constexpr const char RULE23[] = "-----------------------\n";
constexpr const char RULE22[] = "----------------------\n";

int32_t now_seconds() { return static_cast<int32_t>(std::time(nullptr)); }

// The statistics only accumulate; they wrap instead of overflowing.
inline void bump(int32_t &counter) { counter = static_cast<int32_t>(static_cast<uint32_t>(counter) + 1u); }

inline perft_entry_t &entry_of(perft_table_t &table, uint64_t key) { return table.entries[key % PERFT_TABLE_SIZE]; }

// A count from the table: the key, the depth and a non-zero count must all
// match. A matching key also tells whether the pawn key agrees.
inline bool probe(const position_t &pos, perft_table_t &table, int depth, uint64_t &count) {
    const perft_entry_t &e = entry_of(table, pos.hash_key);
    if (e.hash_key != pos.hash_key) return false;
    bump(e.pawn_key == pos.pawn_key ? table.pawn_hits : table.pawn_collisions);
    if (e.depth != depth || e.nodes == 0) return false;
    count = e.nodes;
    return true;
}

inline void store(const position_t &pos, perft_table_t &table, int depth, uint64_t count) {
    entry_of(table, pos.hash_key) = perft_entry_t{depth, count, pos.hash_key, pos.pawn_key};
}

// The pawn bitboards must hold exactly the squares of the pawn lists.
void check_pawn_sets(const position_t &pos) {
    for (int colour = 0; colour < 2; ++colour) {
        uint64_t set = 0;
        for (int sq : pos.pieces_of(make_code(colour, PAWN))) set |= 1ULL << rsz[sq];
        if (set != pos.pawn_bb[colour]) std::printf("pawn_error\n");
    }
}

// How many moves of a list move_make accepts, each taken back at once.
int accepted(position_t &pos, const move_t *list, int n) {
    int legal = 0;
    for (int i = 0; i < n; ++i)
        if (move_make(pos, move_word(list[i]))) {
            ++legal;
            move_undo(pos);
        }
    return legal;
}

// The number of legal moves of a list outside check: most are judged from
// the pins and attack sets alone, castling and en passant by move_make.
int legal_moves(position_t &pos, const move_t *list, int n) {
    const uint64_t pinned = pinned_pieces(pos);
    int legal = 0;
    for (int i = 0; i < n; ++i) {
        const move_t &m = list[i];
        if (m.flags & (MOVE_CASTLE | MOVE_EP)) {
            if (move_make(pos, move_word(m))) {
                ++legal;
                move_undo(pos);
            }
        } else {
            legal += keeps_king_safe(pos, m, pinned);
        }
    }
    return legal;
}

// The evasion list must hold exactly the legal moves of the full list. Both
// are counted by what move_make accepts, because the evasion list may carry
// an en-passant capture that does not answer the check. Returns the number
// of legal evasions.
[[gnu::noinline]] int evasions_checked(position_t &pos, move_t *list, int *n) {
    *n = move_gen_evasions(pos, list);
    const int legal = accepted(pos, list, *n);
    move_t all[MAX_MOVES];
    if (accepted(pos, all, move_gen(pos, all)) != legal) {
        char fen[256];
        board_to_fen(pos, fen);
        std::printf("error: \n %s \n", fen);
    }
    return legal;
}

// The line of each move: the console's "e2e4 20", or UCI's "e2e4: 20" in
// the protocol's notation (castling as chess960 says).
struct divide_form_t {
    bool uci = false;
    bool chess960 = false;
};

// The root list of divide, pawndiv and go perft, printed move by move with its counts.
void divide_moves(position_t &pos, perft_table_t &table, const move_t *list, int n, int depth, uint64_t &total,
                  int &moves, divide_form_t form = {}) {
    for (int i = 0; i < n; ++i) {
        const uint32_t m = move_word(list[i]);
        char text[8];
        // Written before the move is made: a castle is spelt from the array.
        if (form.uci) move_to_text(pos, m, text, notation_t::uci, form.chess960);
        if (!move_make(pos, m)) continue;
        const uint64_t count = depth == 1 ? 1 : perft_count(pos, table, depth - 1);
        if (form.uci) {
            text[std::strcspn(text, " ")] = '\0';
            std::printf("%s: %llu\n", text, static_cast<unsigned long long>(count));
        } else {
            print_move(pos, m);
            std::printf("%llu\n", static_cast<unsigned long long>(count));
        }
        move_undo(pos);
        total += count;
        ++moves;
    }
}

// Since start, a reading of now_seconds.
void print_elapsed(int32_t start) {
    std::printf("time elapsed: \n-------------------\n%d s\n-------------------\n", now_seconds() - start);
}

// The depth argument at a fixed position: valid when a digit follows the
// white space there.
bool depth_at(const char *line, std::size_t position, int &depth) {
    const char *s = skip_space(text_at(line, position));
    if (!std::isdigit(static_cast<unsigned char>(*s))) return false;
    depth = read_int(s);
    return true;
}

bool table_or_complain(perft_table_t &table) {
    if (table.allocate()) return true;
    std::printf("not enough memory.\n");
    return false;
}

void test_divide(position_t &pos, int depth) {
    perft_table_t table;
    if (!table_or_complain(table)) return;
    const int32_t start = now_seconds();
    move_t list[MAX_MOVES];
    int n = 0;
    if (in_check(pos)) evasions_checked(pos, list, &n);
    else n = move_gen(pos, list);
    uint64_t total = 0;
    int moves = 0;
    divide_moves(pos, table, list, n, depth, total, moves);
    std::printf("\nNodes: %llu", static_cast<unsigned long long>(total));
    std::printf("\nMoves: %d", moves);
    std::printf("\n\n");
    print_elapsed(start);
}

// One line of a file, of any length, without its line feed; false at the
// end of the file with nothing read.
bool read_file_line(std::FILE *file, std::string &line) {
    line.clear();
    int c;
    while ((c = std::getc(file)) != EOF && c != '\n') line.push_back(static_cast<char>(c));
    return c != EOF || !line.empty();
}

// The expected count of a depth entry: the number after its opcode, read as
// the C library reads an unsigned decimal (leading white space and a sign
// allowed, too large a number saturating); false when there is none.
bool entry_count(const std::string &after_opcode, uint64_t &count) {
    const char *s = after_opcode.c_str();
    char *end = nullptr;
    const unsigned long long value = std::strtoull(s, &end, 10);
    if (end == s) return false;
    count = value;
    return true;
}

// The end of the operation that starts at op: the next ';' outside a quoted
// string, or the end of the line.
const char *operation_end(const char *op) {
    bool quoted = false;
    for (; *op != '\0' && *op != '\n' && (quoted || *op != ';'); ++op)
        if (*op == '"') quoted = !quoted;
    return op;
}

// Where the rest of a depth entry (an operation whose opcode is D and digits)
// starts; nullptr for any other operation.
const char *after_depth_opcode(const char *op, const char *end) {
    while (op < end && std::isspace(static_cast<unsigned char>(*op))) ++op;
    if (op == end || *op != 'D') return nullptr;
    const char *s = op + 1;
    while (s < end && std::isdigit(static_cast<unsigned char>(*s))) ++s;
    if (s == op + 1 || (s < end && !std::isspace(static_cast<unsigned char>(*s)))) return nullptr;
    return s;
}

// One EPD line: its FEN, then each depth entry (;D1 20 ;D2 400 ...) compared
// with the count of its depth, the depth being the entry's place among the
// line's depth entries. Other operations, such as an id, are skipped.
// Returns the number of mismatched depths.
int epd_line(position_t &pos, perft_table_t &table, const std::string &line, int number, uint64_t &expected) {
    const char *text = line.c_str();
    const char *semicolon = std::strchr(text, ';');
    const std::string fen = semicolon ? std::string(text, semicolon) : std::string(text);
    if (!board_from_fen(pos, fen.c_str())) {
        std::printf("position %d - FEN error!\n\n", number);
        return 0;
    }
    std::printf("\nposition %d\n%s%s\n%s", number, RULE22, fen.c_str(), RULE22);
    int depth = 0, unmatched = 0;
    for (const char *op = semicolon; op != nullptr && *op == ';';) {
        const char *end = operation_end(++op);
        if (const char *rest = after_depth_opcode(op, end)) {
            ++depth;
            entry_count(std::string(rest, end), expected);
            std::printf("depth %d: ", depth);
            if (perft_count(pos, table, depth) == expected) {
                std::printf("done\n");
            } else {
                std::printf("error\n");
                ++unmatched;
            }
        }
        op = end;
    }
    std::printf("%sunmatched: %d \n\n", RULE22, unmatched);
    return unmatched;
}

}  // namespace

perft_table_t::~perft_table_t() { aligned_free(entries); }

bool perft_table_t::allocate() {
    aligned_free(entries);
    void *block = aligned_malloc(PHT_BYTES, 64);
    if (block == nullptr) return false;
    aligned_wipe_out(block, PHT_BYTES, 64);
    entries = static_cast<perft_entry_t *>(block);
    return true;
}

uint64_t perft(position_t &pos, perft_table_t &table, int depth) {
    if (depth == 0) return 1;
    assert(table.entries != nullptr && depth > 0);
    uint64_t count = 0;
    if (probe(pos, table, depth, count)) return count;
    check_pawn_sets(pos);

    move_t list[MAX_MOVES];
    int n = 0, legal = -1;
    if (in_check(pos)) legal = evasions_checked(pos, list, &n);
    else n = move_gen(pos, list);

    if (depth == 1) {
        // In check the cross-check has counted them already.
        count = legal >= 0 ? static_cast<uint64_t>(legal) : static_cast<uint64_t>(legal_moves(pos, list, n));
    } else {
        // Every child is probed; fetching all their entries now lets the
        // memory work while the elder siblings are counted.
        for (int i = 0; i < n; ++i) __builtin_prefetch(&entry_of(table, key_after(pos, list[i])));
        for (int i = 0; i < n; ++i) {
            if (!move_make(pos, move_word(list[i]))) continue;
            count += perft_count(pos, table, depth - 1);
            move_undo(pos);
        }
    }
    store(pos, table, depth, count);
    return count;
}

uint64_t perft_count(position_t &pos, perft_table_t &table, int depth) {
    uint64_t count = 0;
    if (depth >= 1 && probe(pos, table, depth, count)) return count;
    return perft(pos, table, depth);
}

void perft_command(position_t &pos, const char *line) {
    int depth = 0;
    if (!depth_at(line, 6, depth)) return;
    perft_table_t table;
    if (!table_or_complain(table)) return;
    std::printf("\n%s depth   nodes \n%s", RULE23, RULE23);
    for (int i = 1; i <= depth; ++i)
        std::printf("%6d   %llu\n", i, static_cast<unsigned long long>(perft_count(pos, table, i)));
    std::printf("%s", RULE23);
}

void divide_command(position_t &pos, const char *line) {
    int depth = 0;
    if (depth_at(line, 7, depth) && depth >= 1) test_divide(pos, depth);
}

void pawndiv_command(position_t &pos, const char *line) {
    int depth = 0;
    if (!depth_at(line, 8, depth) || depth < 1) return;
    perft_table_t table;
    if (!table_or_complain(table)) return;
    const int32_t start = now_seconds();
    move_t list[MAX_MOVES];
    const int n = move_gen(pos, list);
    uint64_t total = 0;
    int moves = 0;
    divide_moves(pos, table, list, n, depth, total, moves);
    std::printf("\nNodes: %llu", static_cast<unsigned long long>(total));
    std::printf("\nMoves: %d", moves);
    std::printf("\nPawnHits: %d", table.pawn_hits);
    std::printf("\nPawnCollisions: %d", table.pawn_collisions);
    std::printf("\n\n");
    print_elapsed(start);
}

uint64_t uci_perft(position_t &pos, int depth, bool chess960) {
    uint64_t total = 0;
    if (depth <= 0) {
        total = 1;
    } else {
        perft_table_t table;
        if (!table.allocate()) {
            std::printf("info string not enough memory for the perft table\n");
            return 0;
        }
        move_t list[MAX_MOVES];
        int n = 0;
        if (in_check(pos)) evasions_checked(pos, list, &n);
        else n = move_gen(pos, list);
        int moves = 0;
        divide_moves(pos, table, list, n, depth, total, moves, {true, chess960});
    }
    std::printf("\nNodes searched: %llu\n\n", static_cast<unsigned long long>(total));
    std::fflush(stdout);
    return total;
}

void epdtest_command(position_t &pos, const char *line) {
    const char *name = skip_space(text_at(line, 8));
    std::FILE *file = std::fopen(name, "r");
    if (file == nullptr) {
        std::printf("EPD error!\n");
        return;
    }
    perft_table_t table;
    if (!table_or_complain(table)) {
        std::fclose(file);
        return;
    }
    const int32_t start = now_seconds();
    uint64_t expected = 0;
    int total = 0, number = 0;
    std::string text;
    while (read_file_line(file, text)) total += epd_line(pos, table, text, ++number, expected);
    std::printf("%send_of_file.\n", RULE22);
    std::printf("total mismatched depths: %d\n", total);
    print_elapsed(start);
    std::fclose(file);
}
