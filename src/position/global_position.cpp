// TRANSITIONAL: the globals behind position/global_position.h, removed with it.
#include "position/global_position.h"

position_t board_;
pawn_table_t pawn_table_;
check_note_t check_note{};
