#include "position/chess960.h"

#include <utility>

namespace {

// The knight pairs of the last digit of the number, among the five squares
// the bishops and the queen leave free.
constexpr int KNIGHT_PAIRS[10][2] = {{0, 1}, {0, 2}, {0, 3}, {0, 4}, {1, 2}, {1, 3}, {1, 4}, {2, 3}, {2, 4}, {3, 4}};

// Puts piece on the index-th free square (counted from file a) of rank.
void place_on_free(std::string &rank, int index, char piece) {
    for (char &square : rank)
        if (square == ' ' && index-- == 0) {
            square = piece;
            return;
        }
}

}  // namespace

std::string chess960_array(int n) {
    if (n < 0 || n >= CHESS960_ARRAYS) return "";
    std::string rank(8, ' ');
    // The number's digits, least significant first: the light-squared
    // bishop (files b, d, f, h), the dark-squared one (a, c, e, g), the
    // queen among the six free squares, the knights among the five left; the
    // king stands between the rooks on the last three.
    rank[static_cast<std::size_t>(2 * (n % 4) + 1)] = 'B';
    n /= 4;
    rank[static_cast<std::size_t>(2 * (n % 4))] = 'B';
    n /= 4;
    place_on_free(rank, n % 6, 'Q');
    n /= 6;
    const int *knights = KNIGHT_PAIRS[n];
    place_on_free(rank, knights[1], 'N');  // the later square first, so that the earlier index still counts
    place_on_free(rank, knights[0], 'N');
    for (const char piece : {'R', 'K', 'R'}) place_on_free(rank, 0, piece);
    return rank;
}

std::string chess960_start_fen(int white, int black) {
    const std::string white_rank = chess960_array(white), black_rank = chess960_array(black);
    if (white_rank.empty() || black_rank.empty()) return "";
    std::string black_pieces = black_rank, rights;
    for (char &piece : black_pieces) piece = static_cast<char>(piece - 'A' + 'a');
    // The rooks' files, white's king side first, as Shredder-FEN writes them.
    for (const auto &[rank, base] : {std::pair{white_rank, 'A'}, std::pair{black_rank, 'a'}}) {
        const std::size_t queen_rook = rank.find('R'), king_rook = rank.rfind('R');
        rights += static_cast<char>(base + king_rook);
        rights += static_cast<char>(base + queen_rook);
    }
    return black_pieces + "/pppppppp/8/8/8/8/PPPPPPPP/" + white_rank + " w " + rights + " - 0 1";
}
