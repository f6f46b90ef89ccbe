#include "frontend/engine.h"

#include <cstdio>
#include <cstdlib>

#include <unistd.h>

#include "search/think.h"
#include "support/clock.h"
#include "support/text.h"

bool engine_init(engine_t &engine) {
    if (!board_from_fen(engine.game, START_FEN)) std::printf("Illegal position (FEN) !\n");
    engine.tt.resize(engine.settings.hash_mb);
    if (!worker_new_game(*engine.worker)) {
        std::printf("not enough memory.\n");
        return false;
    }
    if (engine.settings.own_book) book_open(engine.book);
    // Each game at a limited strength picks differently.
    engine.worker->strength_random =
        static_cast<uint64_t>(static_cast<uint32_t>(time_ms())) ^ static_cast<uint64_t>(getpid()) << 32;
    int64_t bound_ms = 0;
    if (const char *text = std::getenv("QUOLL_INPUT_END_MS");
        text != nullptr && whole_integer(text, &bound_ms) && bound_ms > 0 && bound_ms <= INPUT_END_SEARCH_MS)
        engine.input_end_search_ms = static_cast<int32_t>(bound_ms);
    return true;
}

search_options_t engine_search_options(engine_t &engine, int engine_side) {
    const settings_t &s = engine.settings;
    search_options_t o;
    o.protocol = engine.protocol;
    o.engine_side = engine_side;
    static_cast<search_settings_t &>(o) = s;  // what the search reads of the settings
    o.book = book_in_use(engine.book) && !s.chess960 ? &engine.book : nullptr;
    o.tablebases = &engine.tablebases;
    return o;
}

bool engine_set_hash(engine_t &engine, int size_mb) {
    const bool had = engine.tt.resize(size_mb, engine.settings.threads);
    engine.settings.hash_mb = static_cast<int32_t>(engine.tt.bytes() >> 20);
    return had;
}

void engine_clear_hash(engine_t &engine) {
    engine.tt.clear(engine.settings.threads);
    pawn_table_init(engine.worker->pawns);
    engine.helpers.clear_pawn_tables();
}

bool engine_set_threads(engine_t &engine, int count) {
    const bool had = engine.helpers.set_helpers(count - 1);
    engine.settings.threads = 1 + engine.helpers.helper_count();
    return had;
}

void engine_new_game(engine_t &engine) {
    board_from_fen(engine.game, START_FEN);
    engine.tt.clear(engine.settings.threads);
    if (!worker_new_game(*engine.worker)) std::printf("not enough memory.\n");
    engine.helpers.new_game();
}

uint32_t engine_search(engine_t &engine, search_control_t &control, const search_limits_t &limits,
                       const search_options_t &options) {
    search_worker_t &w = *engine.worker;
    w.pos = engine.game;
    worker_bind(w, &engine.tt, &control, &limits, &options);
    w.helpers = engine.helpers.helper_count() > 0 ? &engine.helpers : nullptr;
    const uint32_t best = think(w);
    worker_bind(w, nullptr, nullptr, nullptr, nullptr);
    w.helpers = nullptr;
    return best;
}
