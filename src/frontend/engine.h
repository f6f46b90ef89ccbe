#pragma once
// The engine as the front end runs it: the game's position, the user's
// settings and the protocol spoken, standard input, and what the searches
// share: the transposition table, the opening book, the tablebases and the
// search worker. The console and the UCI loop each act on one of these.
#include <cstdint>
#include <memory>

#include "book/book.h"
#include "frontend/input.h"
#include "frontend/options.h"
#include "position/position.h"
#include "search/limits.h"
#include "tablebase/tablebase.h"
#include "search/threads.h"
#include "search/tt.h"
#include "search/worker.h"
#include "support/message.h"

// After standard input ends, a UCI search without a clock or a node limit
// (go infinite, a deep go depth, go mate without a mate) runs on for this
// long at most, then answers, and the program ends.
constexpr int32_t INPUT_END_SEARCH_MS = 60000;

struct engine_t {
    position_t game;
    settings_t settings;
    protocol_t protocol = protocol_t::console;
    transposition_table_t tt;
    book_t book;
    tablebases_t tablebases;
    std::unique_ptr<search_worker_t> worker = std::make_unique<search_worker_t>();
    search_threads_t helpers;  // the search threads beyond the first, settings.threads - 1 of them
    input_t input;  // standard input, read by the loops and by the looks of a search
    // INPUT_END_SEARCH_MS, or the milliseconds of the environment variable
    // QUOLL_INPUT_END_MS (for the tests, which cannot wait a minute).
    int32_t input_end_search_ms = INPUT_END_SEARCH_MS;
};

// Sets up a fresh engine: the start position, the table of the default
// size (a message when there is no memory for it), the book of the working
// directory, the strength pick's generator seeded from the clock and the
// bound of a search after the end of input.
void engine_init(engine_t &engine);

// A search as the front end asks for it: what the search reads of the
// settings, the book asked first, and how the search is shown.
struct search_request_t : search_options_t {
    protocol_t protocol = protocol_t::console;
    book_t *book = nullptr;     // asked before searching; none when OwnBook or UCI_Chess960 says so
    bool keep_answer = false;   // console hint and analysis: the answer is returned, not announced
    int32_t engine_side = 0;    // console: the colour the engine moves for; scores are shown for White
};

// The next search as the settings ask for it, for the console's engine
// side (the colour the console engine moves for, 0 in UCI).
search_request_t engine_search_options(engine_t &engine, int engine_side = 0);

// The table of size_mb MB (see transposition_table_t::resize), cleared by
// as many threads as the search has.
bool engine_set_hash(engine_t &engine, int size_mb);

// Empties the table.
void engine_clear_hash(engine_t &engine);

// Searches with count threads from the next search on; false, with fewer
// of them (as settings.threads then says), when they cannot be had.
bool engine_set_threads(engine_t &engine, int count);

// A fresh engine's search state: the start position, an empty table, no
// killers, history or root lines.
void engine_new_game(engine_t &engine);

// Answers the game's position as the request asks, on the calling thread,
// steered by control (which the caller has started and listens for): the
// book's move when it has one, else the search's with the limits given, or
// a strength level's pick among its lines; its lines and the answer are
// printed in the request's protocol. Returns the move answered (0 for
// none). The game itself is not changed; on the console the move is made
// on the worker's position only.
uint32_t engine_search(engine_t &engine, search_control_t &control, const search_limits_t &limits,
                       const search_request_t &request);
