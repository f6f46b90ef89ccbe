#pragma once
// Playing below full strength for human opponents (UCI_LimitStrength and
// UCI_Elo, the console's elo command): a level's node budget, the number of
// root lines it searches and the random margin of its pick, and the
// weighted pick among those lines that never walks into a mate in one
// when a defence exists.
#include <cstdint>

#include "search/limits.h"
#include "search/searchinfo.h"

struct position_t;
struct search_worker_t;

constexpr int STRENGTH_ELO_MIN = 1000;
constexpr int STRENGTH_ELO_MAX = 2400;
constexpr int STRENGTH_ELO_DEFAULT = 1500;
static_assert(search_options_t{}.elo == STRENGTH_ELO_DEFAULT, "the options start at the default rating");

// What a level plays with.
struct strength_level_t {
    uint64_t nodes;  // nodes for the whole search of a move
    int32_t lines;   // root lines searched, best first, to choose from
    int32_t margin;  // centipawns of random bonus each line may draw
};

// The level of a rating, clamped to STRENGTH_ELO_MIN..STRENGTH_ELO_MAX.
strength_level_t strength_level(int elo);

// The node budget of a level's search when the time plan gives the move
// move_ms (0 for a search without a clock). Full strength searches fewer
// nodes at a fast clock, and so does a level, in proportion, so that it
// stands as far below full strength there as at the clock the scale is
// anchored at; at that clock and longer ones, and without a clock, the
// level keeps its own budget, so its rating holds in a slow game too.
uint64_t strength_budget(const strength_level_t &level, int32_t move_ms);

// A rating brought into STRENGTH_ELO_MIN..STRENGTH_ELO_MAX.
int strength_clamp_elo(int elo);

// The move a limited search plays, from the lines of its last finished
// iteration (w.si.lines, w.si.line_count): each line draws a bonus from
// 0..margin and the highest score with its bonus wins. Lines whose score
// shows a mate against the side, and moves that allow a mate in one, are
// left out while another move avoids them (when none of the lines does,
// any legal root move that does is played). searched is the search's own
// answer, kept when there are no lines; score becomes the chosen line's.
// The bonuses come from the worker's generator (w.strength_random), which a
// new search does not reseed, so each pick differs.
uint32_t strength_pick(search_worker_t &w, uint32_t searched, int margin, int *score);

// Whether the move, legal in pos, lets the opponent mate at once.
bool allows_mate_in_one(position_t &pos, uint32_t move);
