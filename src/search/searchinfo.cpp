/*
 * Wipes a search thread's counters, histories, path records and root lines in place, so no earlier
 * result steers the next search.
 */
#include "search/searchinfo.h"

#include <cstring>

void search_info_t::clear() {
    nodes = 0;
    tb_hits = 0;
    checkup_countdown = 0;
    root_moves = 0;
    best_move = move_t{};
    std::memset(history, 0, sizeof history);
    // Row CONT_NONE gets its lasting zeros here, as no update writes it.
    std::memset(cont1, 0, sizeof cont1);
    std::memset(cont2, 0, sizeof cont2);
    std::memset(counter, 0, sizeof counter);
    // A zero moved equals CONT_NONE, so path_key finds no move until path_move stores one.
    std::memset(stack, 0, sizeof stack);
    seldepth = 0;
    excluded_count = 0;
    std::memset(excluded, 0, sizeof excluded);
    line_count = 0;
    std::memset(lines, 0, sizeof lines);
    std::memset(pv_length, 0, sizeof pv_length);
    std::memset(pv, 0, sizeof pv);
    best_line = root_line_t{};
}
