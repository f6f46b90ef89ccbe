// Self-play: two copies of the real program play whole games against each
// other over UCI at a fast clock, refereed as the match tool referees them:
// every move checked with the engine's own generator, both clocks kept by
// the time each side really took, each game ended by the rules of chess or
// a move limit.
#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <vector>

#include "engine_process.h"
#include "referee.h"

namespace {

GameRules selfplay_rules() {
    GameRules rules;
    rules.base_ms = 3000;
    rules.increment_ms = 20;
    // Slow sanitizer builds and a loaded machine answer late, and the
    // referee's measurement includes the pipes.
    rules.overrun_ms = 1000;
    rules.move_limit = 200;
    return rules;
}

TEST(SelfPlay, GamesEndByTheRules) {
    // Short openings, so that the games differ; each engine plays both colours.
    const std::vector<std::string> openings[] = {
        {"e2e4", "e7e5", "g1f3", "b8c6"},
        {"d2d4", "d7d5", "c2c4", "e7e6"},
        {"c2c4", "c7c5", "b1c3", "g8f6", "g2g3"},
    };
    const GameRules rules = selfplay_rules();
    EngineProcess first, second;
    EngineProcess *engines[2] = {&first, &second};
    for (EngineProcess *e : engines) {
        std::string error;
        ASSERT_TRUE(engine_start(*e, {}, rules.startup_timeout_ms, &error)) << error;
    }
    int game_number = 0;
    for (const std::vector<std::string> &opening : openings) {
        const int white_engine = game_number % 2;
        const GameRecord r = play_game(*engines[white_engine], *engines[1 - white_engine], opening, rules);
        ++game_number;
        std::cout << "game " << game_number << ": " << result_text(r.winner) << " " << ending_name(r.ending)
                  << " after " << r.moves.size() << " plies; lowest clocks white " << r.lowest_clock_ms[WHITE]
                  << " ms, black " << r.lowest_clock_ms[BLACK] << " ms\n";
        EXPECT_TRUE(ending_by_rule(r.ending)) << "game " << game_number << ": " << r.fault;
        if (r.lowest_clock_ms[WHITE] < 0 || r.lowest_clock_ms[BLACK] < 0)
            std::cout << "game " << game_number << ": a side overran its clock (allowed here up to "
                      << rules.overrun_ms << " ms)\n";
    }
    for (EngineProcess *e : engines) {
        e->send("quit");
        EXPECT_EQ(e->wait_exit(rules.startup_timeout_ms), 0);
    }
}

// The weakest strength level chooses among many root lines with a wide
// random margin: every move it picks must still be legal, against itself
// (long games that reach endgames) and against full strength.
TEST(SelfPlay, LowestStrengthLevelPlaysOnlyLegalMoves) {
    const std::vector<std::string> lowest = {"setoption name UCI_LimitStrength value true",
                                             "setoption name UCI_Elo value 1000"};
    const GameRules rules = selfplay_rules();
    EngineProcess weak, weak_too, full;
    const std::pair<EngineProcess *, std::vector<std::string>> starts[] = {
        {&weak, lowest}, {&weak_too, lowest}, {&full, {}}};
    for (const auto &[engine, options] : starts) {
        std::string error;
        ASSERT_TRUE(engine_start(*engine, options, rules.startup_timeout_ms, &error)) << error;
    }
    const struct {
        EngineProcess *white, *black;
        std::vector<std::string> opening;
    } games[] = {
        {&weak, &weak_too, {"e2e4", "c7c5"}},
        {&weak, &full, {"d2d4", "g8f6"}},
        {&full, &weak_too, {"g1f3", "d7d5"}},
    };
    for (const auto &g : games) {
        const GameRecord r = play_game(*g.white, *g.black, g.opening, rules);
        std::cout << result_text(r.winner) << " " << ending_name(r.ending) << " after " << r.moves.size()
                  << " plies\n";
        EXPECT_TRUE(ending_by_rule(r.ending)) << r.fault;
    }
    for (EngineProcess *e : {&weak, &weak_too, &full}) {
        e->send("quit");
        EXPECT_EQ(e->wait_exit(rules.startup_timeout_ms), 0);
    }
}

}  // namespace
