#pragma once
// The rules that end a game, for the console: mate, stalemate, threefold
// repetition over the game's history, the fifty-move rule and positions in
// which neither side can ever mate.
#include <cstdint>

enum class game_result_t : uint8_t {
    none,
    white_mates,
    black_mates,
    stalemate,
    repetition,
    fifty_moves,
    insufficient_material,
};

struct position_t;

// The result of the game in pos. A mate or stalemate comes first: a move
// that mates wins even when it is the hundredth quiet half-move. The
// repetition counts the positions of the undo history, which reaches back at
// least to the last capture or pawn move.
game_result_t game_result(position_t &pos);

// The result as the PGN standard writes it, with its reason:
// "1-0 {White mates}", "1/2-1/2 {Stalemate}"; "" for none.
const char *game_result_text(game_result_t result);

// True when no sequence of legal moves can mate: bare kings, a lone knight
// or bishop, or bishops (of either side) that all stand on one square colour.
bool insufficient_material(const position_t &pos);

