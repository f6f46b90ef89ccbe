// Playing below full strength: the level mapping and its node budget, and
// the weighted pick, which must never walk into a mate in one while a
// defence exists, whatever its random bonus draws.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "move_test_support.h"
#include "search_fixture.h"
#include "moves/makemove.h"
#include "position/attack.h"
#include "position/position.h"
#include "search/root.h"
#include "search/search.h"
#include "search/searchinfo.h"
#include "search/strength.h"
#include "search/think.h"
#include "search/tt.h"

namespace {

using move_test::legal_moves;
using move_test::text_of;

// White to move with a back rank: the rook that takes the bishop, or leaves
// the first rank along the d-file, lets Re1 mate; the other rook moves, the
// king's and the pawns' hold.
const char BACK_RANK[] = "4r1k1/3b1ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1";

// The test's own answer: after the move, some reply mates.
bool reply_mates(position_t &pos, uint32_t move) {
    EXPECT_TRUE(move_make(pos, move));
    bool mate = false;
    for (uint32_t reply : legal_moves(pos)) {
        move_make(pos, reply);
        mate = mate || (in_check(pos) && legal_moves(pos).empty());
        move_undo(pos);
    }
    move_undo(pos);
    return mate;
}

uint32_t named(position_t &pos, const std::string &text) {
    for (uint32_t m : legal_moves(pos))
        if (text_of(m) == text) return m;
    ADD_FAILURE() << "no legal move " << text;
    return 0;
}

class StrengthTest : public QuietSearchTest {
protected:
    void SetUp() override {
        QuietSearchTest::SetUp();
        ASSERT_TRUE(board_from_fen(pos, BACK_RANK));
    }

    void set_lines(const std::vector<std::pair<std::string, int>> &lines) {
        w.si.line_count = static_cast<int32_t>(lines.size());
        for (std::size_t k = 0; k < lines.size(); ++k) {
            root_line_t &line = w.si.lines[k];
            line.move = named(pos, lines[k].first);
            line.score = lines[k].second;
            line.pv[0] = line.move;
            line.pv_length = 1;
        }
    }

};

TEST_F(StrengthTest, TheFixtureHasMatesInOneAndDefences) {
    for (const char *blunder : {"d1d7", "d1d2", "d1d5"}) EXPECT_TRUE(reply_mates(pos, named(pos, blunder))) << blunder;
    for (const char *defence : {"d1a1", "d1c1", "g1f1", "h2h3", "g2g3"})
        EXPECT_FALSE(reply_mates(pos, named(pos, defence))) << defence;
    for (uint32_t m : legal_moves(pos)) EXPECT_EQ(allows_mate_in_one(pos, m), reply_mates(pos, m)) << text_of(m);
}

// Lines as a shallow or a deep search could leave them, with a margin wide
// enough that the bonus alone would often choose the blunder.
TEST_F(StrengthTest, PickNeverAllowsMateInOneWhileADefenceExists) {
    struct Case {
        const char *what;
        std::vector<std::pair<std::string, int>> lines;
        int margin;
        std::set<std::string> allowed;  // empty: any move that does not allow the mate
    };
    const Case cases[] = {
        {"the best-scored line walks into the mate", {{"d1d7", 300}, {"h2h3", 0}, {"g2g3", -5}, {"g1f1", -10}}, 400,
         {"h2h3", "g2g3", "g1f1"}},
        {"a line's score shows the mate against the side",
         {{"h2h3", 10}, {"d1c1", -(MATE_SCORE - 5)}, {"g2g3", 0}}, 30000, {"h2h3", "g2g3"}},
        {"every line walks into the mate: a move outside them defends",
         {{"d1d7", 300}, {"d1d2", 20}, {"d1d5", 10}}, 400, {}},
    };
    for (const Case &c : cases) {
        set_lines(c.lines);
        std::set<std::string> chosen;
        for (uint64_t seed = 1; seed <= 200; ++seed) {
            w.strength_random = seed;
            int score = 12345;
            const uint32_t move = strength_pick(w, w.si.lines[0].move, c.margin, &score);
            const std::string text = text_of(move);
            chosen.insert(text);
            ASSERT_FALSE(reply_mates(pos, move)) << c.what << ": seed " << seed << " chose " << text;
            if (!c.allowed.empty()) {
                EXPECT_TRUE(c.allowed.count(text)) << c.what << ": chose " << text;
            }
        }
        // The bonus really varies the choice among the allowed lines.
        if (c.allowed.size() > 1) {
            EXPECT_GT(chosen.size(), 1u) << c.what;
        }
    }
}

TEST_F(StrengthTest, PickFromARealSearchAt1500) {
    const strength_level_t level = strength_level(1500);
    options.multipv = level.lines;
    think_iterations(w, 4);
    ASSERT_GT(w.si.line_count, 1);
    std::set<uint32_t> chosen;
    for (uint64_t seed = 1; seed <= 100; ++seed) {
        w.strength_random = seed;
        int score = 0;
        const uint32_t move = strength_pick(w, w.si.lines[0].move, level.margin, &score);
        chosen.insert(move);
        EXPECT_FALSE(reply_mates(pos, move)) << "seed " << seed << " chose " << text_of(move);
        EXPECT_GT(score, -MATE_BOUND);
    }
    EXPECT_EQ(fen_of(pos), BACK_RANK);
}

TEST_F(StrengthTest, SameSeedSamePick) {
    set_lines({{"h2h3", 0}, {"g2g3", 0}, {"g1f1", 0}, {"d1c1", 0}});
    std::vector<uint32_t> first, again;
    w.strength_random = 42;
    for (int i = 0; i < 20; ++i) first.push_back(strength_pick(w, w.si.lines[0].move, 100, nullptr));
    w.strength_random = 42;
    for (int i = 0; i < 20; ++i) again.push_back(strength_pick(w, w.si.lines[0].move, 100, nullptr));
    EXPECT_EQ(first, again);
}

TEST(StrengthLevel, WeakerLevelsSearchLessAndChooseMoreWidely) {
    EXPECT_EQ(strength_level(STRENGTH_ELO_MIN - 500).nodes, strength_level(STRENGTH_ELO_MIN).nodes);
    EXPECT_EQ(strength_level(STRENGTH_ELO_MAX + 500).nodes, strength_level(STRENGTH_ELO_MAX).nodes);
    // The weakest levels choose among several lines; the top one plays as full strength does.
    EXPECT_GE(strength_level(STRENGTH_ELO_MIN).lines, 4);
    EXPECT_EQ(strength_level(STRENGTH_ELO_MAX).lines, 1);
    EXPECT_EQ(strength_level(STRENGTH_ELO_MAX).margin, 0);
    for (int elo = STRENGTH_ELO_MIN; elo < STRENGTH_ELO_MAX; elo += 50) {
        const strength_level_t weak = strength_level(elo), strong = strength_level(elo + 50);
        EXPECT_LT(weak.nodes, strong.nodes) << elo;
        EXPECT_GE(weak.margin, strong.margin) << elo;
        EXPECT_GE(weak.lines, strong.lines) << elo;
        EXPECT_GE(weak.lines, 1) << elo;
        EXPECT_LE(weak.lines, MULTIPV_MAX) << elo;
    }
}

TEST(StrengthLevel, BudgetFollowsAFastClockOnly) {
    const strength_level_t level = strength_level(2000);  // above the budget floor at these clocks
    EXPECT_EQ(strength_budget(level, 0), level.nodes);  // no clock
    EXPECT_EQ(strength_budget(level, 100000), level.nodes);
    const uint64_t fast = strength_budget(level, 100), faster = strength_budget(level, 50);
    EXPECT_LT(fast, level.nodes);
    EXPECT_NEAR(static_cast<double>(faster) * 2, static_cast<double>(fast), 2.0);
    EXPECT_GT(strength_budget(strength_level(STRENGTH_ELO_MIN), 1), 0u);
}

}  // namespace
