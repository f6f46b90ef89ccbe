#pragma once
// A console game as a PGN file: written with its tags and result, and read
// back (the first game of a file) into a game record.
#include <string>

#include "frontend/game_record.h"

// The names of the players, as the White and Black tags give them.
struct pgn_players_t {
    std::string white = "?";
    std::string black = "?";
};

// The game in PGN: the seven tags (Date today's), SetUp and FEN when it did
// not begin from the standard start, the numbered moves wrapped within 80
// columns, the result's reason as a comment, and the result.
std::string pgn_text(const game_record_t &record, const pgn_players_t &players);

// Reads the first game of a PGN text: its tags (FEN for the start, Result),
// then its moves in algebraic or coordinate notation, passing over move
// numbers, comments, variations and annotation glyphs. On success the
// record holds the game (its result the Result tag's, or the one its last
// position ends it with) and the players; otherwise error says why
// ("move 5 for White, Nf9, is not a move") and record is left as it was.
bool pgn_read(const std::string &text, game_record_t &record, pgn_players_t &players, std::string &error);
