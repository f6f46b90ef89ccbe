#pragma once
// Helpers shared by the evaluation tests: setting up positions, mirroring
// them, and positions reached by seeded random playouts.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "eval/eval.h"
#include "eval/pawns.h"
#include "eval/weights.h"
#include "moves/makemove.h"
#include "moves/movegen.h"
#include "position_fixture.h"

namespace eval_support {

// The same position seen from the other side: ranks reversed, colours
// swapped, the other side to move, castling rights and en-passant square
// mirrored. Every term of the evaluation treats the colours alike except the
// connected-passer test (see the callers).
inline std::string mirror_fen(const std::string &fen) {
    std::vector<std::string> fields;
    std::string field;
    for (char c : fen) {
        if (c == ' ') {
            if (!field.empty()) fields.push_back(field);
            field.clear();
        } else {
            field += c;
        }
    }
    if (!field.empty()) fields.push_back(field);
    while (fields.size() < 6) fields.push_back(fields.size() == 4 ? "0" : fields.size() == 5 ? "1" : "-");

    auto swap_case = [](std::string s) {
        for (char &c : s)
            c = std::isupper(static_cast<unsigned char>(c)) ? static_cast<char>(std::tolower(c))
                                                           : static_cast<char>(std::toupper(c));
        return s;
    };
    std::vector<std::string> ranks;
    std::string rank;
    for (char c : fields[0]) {
        if (c == '/') {
            ranks.push_back(rank);
            rank.clear();
        } else {
            rank += c;
        }
    }
    ranks.push_back(rank);
    std::string placement;
    for (auto it = ranks.rbegin(); it != ranks.rend(); ++it) {
        if (!placement.empty()) placement += '/';
        placement += swap_case(*it);
    }
    std::string castle = fields[2] == "-" ? "-" : "";
    if (fields[2] != "-") {
        const std::string swapped = swap_case(fields[2]);
        for (char c : std::string("KQkq"))
            if (swapped.find(c) != std::string::npos) castle += c;
        for (char c : swapped)  // Chess960 rook files
            if (std::string("KQkq").find(c) == std::string::npos) castle += c;
    }
    std::string ep = fields[3];
    if (ep != "-" && ep.size() == 2) ep[1] = static_cast<char>('1' + ('8' - ep[1]));
    return placement + " " + (fields[1] == "w" ? "b" : "w") + " " + castle + " " + ep + " " + fields[4] + " " +
           fields[5];
}

// The FEN with only its side field changed.
inline std::string flip_side(const std::string &fen) {
    std::string out = fen;
    const std::size_t at = out.find(' ');
    out[at + 1] = out[at + 1] == 'w' ? 'b' : 'w';
    return out;
}

// The positions of the perft file, without their node counts.
inline std::vector<std::string> quick_epd_fens(const char *file = "/quick.epd") {
    std::vector<std::string> fens;
    std::ifstream in(std::string(QUOLL_TEST_DATA) + file);
    std::string line;
    while (std::getline(in, line)) {
        const std::size_t semi = line.find(';');
        std::string fen = line.substr(0, semi);
        while (!fen.empty() && fen.back() == ' ') fen.pop_back();
        if (!fen.empty()) fens.push_back(fen);
    }
    return fens;
}

// Expected scores are built from the weights the table holds, so that the
// tests show which terms count, whatever their tuned values: a list of
// weights, each counted some times (negative for a penalty).
struct counted_t {
    int index, count;
};
inline int mg_sum(std::initializer_list<counted_t> terms) {
    int v = 0;
    for (const counted_t &t : terms) v += t.count * eval_weights[t.index].mg;
    return v;
}
inline int eg_sum(std::initializer_list<counted_t> terms) {
    int v = 0;
    for (const counted_t &t : terms) v += t.count * eval_weights[t.index].eg;
    return v;
}
inline score_pair_t pair_sum(std::initializer_list<counted_t> terms) { return {mg_sum(terms), eg_sum(terms)}; }

// The index of a square table's entry for a piece of colour on sq.
inline int psq(int type, int colour, int sq) {
    constexpr int block[7] = {0, weight::PSQ_PAWN, weight::PSQ_KNIGHT, weight::PSQ_BISHOP,
                              weight::PSQ_ROOK, weight::PSQ_QUEEN, weight::PSQ_KING};
    return block[type] + square_index(colour, sq);
}

// The coefficients of the evaluation of pos, white minus black.
inline eval_trace_t traced(const position_t &pos) {
    eval_trace_t t;
    static_eval_traced(pos, t);
    return t;
}

// A small deterministic generator, so that every run plays the same games.
struct rng_t {
    uint64_t state;
    uint64_t next() {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    }
    int below(int n) { return static_cast<int>(next() % static_cast<uint64_t>(n)); }
};

// Plays one random legal move; false when the side to move has none.
inline bool play_random_move(position_t &pos, rng_t &rng) {
    move_t list[MAX_MOVES];
    int count = move_gen(pos, list);
    while (count > 0) {
        const int pick = rng.below(count);
        if (move_make(pos, move_word(list[pick]))) return true;
        list[pick] = list[--count];
    }
    return false;
}

// Plays up to plies random moves from pos, calling visit after each one.
template <typename Visit>
void random_playout(position_t &pos, rng_t &rng, int plies, Visit visit) {
    for (int ply = 0; ply < plies; ++ply) {
        if (!play_random_move(pos, rng)) return;
        visit();
    }
}

}  // namespace eval_support
