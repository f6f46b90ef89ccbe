#include "frontend/engine.h"

#include <cstdio>
#include <cstdlib>

#include <unistd.h>

#include "frontend/search_report.h"
#include "moves/makemove.h"
#include "position/attack.h"
#include "search/strength.h"
#include "search/think.h"
#include "support/clock.h"
#include "support/text.h"

void engine_init(engine_t &engine) {
    if (!board_from_fen(engine.game, START_FEN)) std::printf("Illegal position (FEN) !\n");
    engine.tt.resize(engine.settings.hash_mb);
    if (engine.tt.bytes() == 0) std::printf("not enough memory.\n");
    worker_new_game(*engine.worker);
    if (engine.settings.own_book) book_open(engine.book);
    // Each game at a limited strength picks differently.
    engine.worker->strength_random =
        static_cast<uint64_t>(static_cast<uint32_t>(time_ms())) ^ static_cast<uint64_t>(getpid()) << 32;
    int64_t bound_ms = 0;
    if (const char *text = std::getenv("QUOLL_INPUT_END_MS");
        text != nullptr && whole_integer(text, &bound_ms) && bound_ms > 0 && bound_ms <= INPUT_END_SEARCH_MS)
        engine.input_end_search_ms = static_cast<int32_t>(bound_ms);
}

search_request_t engine_search_options(engine_t &engine, int engine_side) {
    const settings_t &s = engine.settings;
    search_request_t o;
    o.protocol = engine.protocol;
    o.nodes_per_iteration = engine.protocol == protocol_t::console;
    o.engine_side = engine_side;
    static_cast<search_settings_t &>(o) = s;  // what the search reads of the settings
    o.book = book_in_use(engine.book) && !s.chess960 ? &engine.book : nullptr;
    o.tablebases = &engine.tablebases;
    return o;
}

bool engine_set_hash(engine_t &engine, int size_mb) {
    const bool had = engine.tt.resize(size_mb, engine.settings.threads);
    if (engine.tt.bytes() == 0) std::printf("not enough memory.\n");
    engine.settings.hash_mb = static_cast<int32_t>(engine.tt.bytes() >> 20);
    return had;
}

void engine_clear_hash(engine_t &engine) {
    engine.tt.clear(engine.settings.threads);
}

bool engine_set_threads(engine_t &engine, int count) {
    const bool had = engine.helpers.set_helpers(count - 1);
    engine.settings.threads = 1 + engine.helpers.helper_count();
    return had;
}

void engine_new_game(engine_t &engine) {
    board_from_fen(engine.game, START_FEN);
    engine.tt.clear(engine.settings.threads);
    worker_new_game(*engine.worker);
    engine.helpers.new_game();
}

namespace {

// The book's move for the position, 0 when it has none that is legal here.
uint32_t book_answer(position_t &pos, const search_limits_t &limits, const search_request_t &request) {
    // Analysis wants the search: neither go infinite nor the analysis mode asks the book.
    book_t *book = request.book;
    if (book == nullptr || !book_in_use(*book) || request.analyse_mode || (limits.until_stop && !limits.pondering))
        return 0;
    if (limits.searchmove_count != 0) return 0;  // the book knows nothing of a restricted root
    move_t found;
    if (!book_move(*book, pos, &found)) return 0;
    // A book move that is not legal here must not be played by accident.
    const uint32_t move = move_word(found);
    if (!move_make(pos, move)) return 0;
    move_undo(pos);
    return move;
}

// An answer that waits for stop or ponderhit is given once released.
void wait_for_release(search_control_t &control) {
    if (control.until_stop.load() && control.wait_release != nullptr) control.wait_release(control.release_context);
}

}  // namespace

uint32_t engine_search(engine_t &engine, search_control_t &control, const search_limits_t &given,
                       const search_request_t &request) {
    search_worker_t &w = *engine.worker;
    w.pos = engine.game;
    search_report_t report({request.protocol, request.show_wdl, request.chess960, request.keep_answer,
                            request.engine_side});
    const bool uci = request.protocol == protocol_t::uci;

    if (const uint32_t move = book_answer(w.pos, given, request)) {
        engine.tt.new_search();  // a book move ages the table as a search would
        if (uci) wait_for_release(control);  // a ponder search answers only when released
        else move_make(w.pos, move);
        control.answered.store(true);
        if (uci) report.uci_answer(w.pos, move, 0);
        else report.console_answer(w.pos, move);
        return move;
    }

    // A strength level searches a few root lines within its node budget and
    // then picks one of them.
    search_limits_t limits = given;
    search_options_t options = request;
    options.reporter = &report;
    const strength_level_t level = strength_level(request.elo);
    if (request.limit_strength) {
        if (options.multipv < level.lines) options.multipv = level.lines;
        // A ponder search has the clock of the move it may become.
        const bool clock = !limits.infinite || limits.pondering;
        const int32_t move_ms = !clock ? 0 : limits.fixed_time ? limits.max_time : limits.soft_time;
        limits.node_budget = strength_budget(level, move_ms);
    }
    worker_bind(w, &engine.tt, &control, &limits, &options);
    w.helpers = engine.helpers.helper_count() > 0 ? &engine.helpers : nullptr;
    const search_answer_t answer = think(w);
    uint32_t best = answer.best;
    int score = answer.score;
    if (request.limit_strength) best = strength_pick(w, best, level.margin, &score);

    if (uci) {
        const uint32_t ponder = best != 0 ? ponder_move(w, *answer.answering, best) : 0;
        control.answered.store(true);
        report.uci_answer(w.pos, best, ponder);
    } else {
        report.console_speed(answer.nodes, answer.ms);
        control.answered.store(true);
        if (best != 0) move_make(w.pos, best);
        report.console_answer(w.pos, best);
        if (best != 0) report.console_mate_note(score);
    }
    worker_bind(w, nullptr, nullptr, nullptr, nullptr);
    w.helpers = nullptr;
    return best;
}
