// The test program's position, pawn table and check note.
#include "test_position.h"

position_t board_;
pawn_table_t pawn_table_;
check_note_t check_note{};
