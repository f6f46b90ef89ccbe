/*
 * Builds the board as text from the squares, then writes the position's FEN once and cuts the
 * castling and en-passant lines out of it, so these agree with the FEN line.
 */
#include "frontend/diagram.h"

#include "position/position.h"

std::string board_diagram(position_t &pos) {
    static constexpr char letters[] = ".PNBRQK..pnbrqk.";
    std::string out;
    for (int rank = 7; rank >= 0; --rank) {
        out += static_cast<char>('1' + rank);
        for (int file = 0; file < 8; ++file) {
            // A rank takes 16 square numbers, so e4 is 3 * 16 + 4 = 52.
            const int code = pos.piece_on(rank * 16 + file);
            out += ' ';
            out += code == EMPTY ? '.' : letters[code & 15];
        }
        out += '\n';
    }
    out += "  a b c d e f g h\n";

    // The fields are those of the FEN, which closes the diagram.
    char fen[128];
    board_to_fen(pos, fen);
    const std::string fields(fen);
    const std::size_t side_at = fields.find(' ') + 1;
    const std::size_t castle_at = fields.find(' ', side_at) + 1;
    const std::size_t ep_at = fields.find(' ', castle_at) + 1;
    out += pos.side == WHITE ? "Side to move: white\n" : "Side to move: black\n";
    // ep_at - 1 leaves out the space between the fields.
    out += "Castling: " + fields.substr(castle_at, ep_at - 1 - castle_at) + "\n";
    out += "En passant: " + fields.substr(ep_at, fields.find(' ', ep_at) - ep_at) + "\n";
    out += "FEN: " + fields + "\n";
    return out;
}
