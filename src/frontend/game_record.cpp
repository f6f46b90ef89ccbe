/*
 * Walks a record's moves forward from its stored start, to rebuild the position or to write the
 * notation; move_make's result goes unchecked, so each move must be legal where it stands.
 */
#include "frontend/game_record.h"

#include "moves/makemove.h"
#include "moves/san.h"

void record_start(game_record_t &record, const position_t &pos) {
    record.start = pos;
    record.moves.clear();
    record.result.clear();
}

void record_replay(const game_record_t &record, position_t &pos) {
    pos = record.start;
    for (const uint32_t move : record.moves) {
        // A long game keeps room in the undo history, as play does.
        if (pos.hist_count > HIST_SIZE - HIST_SEARCH_RESERVE) board_trim_history(pos);
        move_make(pos, move);
    }
}

std::string record_san(const game_record_t &record) {
    position_t pos = record.start;
    std::string text;
    int number = pos.move_number;
    for (std::size_t i = 0; i < record.moves.size(); ++i) {
        if (!text.empty()) text += ' ';
        if (pos.side == WHITE) text += std::to_string(number) + ". ";
        else if (i == 0) text += std::to_string(number) + "... ";
        char san[SAN_SIZE];
        // Written before the move is made, since the notation depends on the position it is played
        // from.
        move_to_san(pos, record.moves[i], san);
        text += san;
        // The side is still the mover's here: after 12... Kg7 the number becomes 13.
        if (pos.side == BLACK) ++number;
        if (pos.hist_count > HIST_SIZE - HIST_SEARCH_RESERVE) board_trim_history(pos);
        move_make(pos, record.moves[i]);
    }
    return text;
}

std::string result_token(const std::string &result) {
    // Without a space, find gives npos and substr keeps the whole text.
    return result.empty() ? "*" : result.substr(0, result.find(' '));
}
