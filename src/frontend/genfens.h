#pragma once
// genfens: start positions for the data-generation workloads of a
// distributed testing framework, which runs
//     quoll "genfens N seed S book <None|file.epd>" quit
// and reads the lines "info string genfens <FEN>". The same command is
// served on the console and in a UCI conversation.
#include "support/message.h"

// genfens N [seed S] [book None|<file.epd>]: prints N positions, each
// reached by random plies from the start position or from a random line of
// the book, with legal moves, not drawn by rule and not decided (a short
// search scores it within a bound, and no mate). The same words give the
// same lines on any machine, whatever the engine searched before (a
// generator seeded with S, a table and search state of the command's own).
// Misuse (no count, an unknown word, a book that cannot be read or holds no
// position) is answered with a message in the protocol's form, and nothing else.
void genfens_command(protocol_t protocol, const char *line);
