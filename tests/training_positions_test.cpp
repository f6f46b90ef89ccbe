// The training-data lines that quoll_datagen writes and quoll_convert reads.
#include <gtest/gtest.h>

#include <string>

#include "data/positions.h"

TEST(TrainingPositions, LinesReadBackAsWritten) {
    // Between them the cases cover all three results, a score of either sign and an en passant
    // square.
    const training_position_t cases[] = {
        {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", 31, 0.5f},
        {"8/8/8/4k3/8/8/2B5/1N2K3 w - - 0 1", 905, 1.0f},
        {"6k1/5ppp/8/8/8/8/5PPP/3R2K1 b - - 12 40", -1234, 0.0f},
    };
    for (const training_position_t &p : cases) {
        const std::string line = training_line(p);
        // The score 7 and the result 0.25 occur in no case, so a field the parser leaves unset
        // fails the comparison. Exact comparison of the results works because 0, 0.5 and 1 have
        // exact float values.
        training_position_t back{"", 7, 0.25f};
        ASSERT_TRUE(parse_training_line(line, &back)) << line;
        EXPECT_EQ(back.fen, p.fen);
        EXPECT_EQ(back.score, p.score);
        EXPECT_EQ(back.result, p.result);
    }
    // Pins the text itself, since a round trip would still pass if writer and reader changed their
    // format together.
    EXPECT_EQ(training_line(cases[0]), "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1 | 31 | 0.5");
}

TEST(TrainingPositions, CommentsAndMalformedLinesAreSkipped) {
    const char *lines[] = {
        "",
        "# game 3 1-0 checkmate, 88 plies",
        "8/8/8/4k3/8/8/2B5/1N2K3 w - - 0 1",                 // no score or result
        "8/8/8/4k3/8/8/2B5/1N2K3 w - - 0 1 | 12",            // no result
        "8/8/8/4k3/8/8/2B5/1N2K3 w - - 0 1 | x | 1",         // no number
        "8/8/8/4k3/8/8/2B5/1N2K3 w - - 0 1 | 12 | 0.7",      // not a result
        "8/8/8/4k3/8/8/2B5/1N2K3 w - - 0 1 | 99999 | 1",     // out of range
    };
    // One record serves all the lines, so a refused line that overwrites the position is caught.
    training_position_t p{"kept", 5, 1.0f};
    for (const char *line : lines) {
        EXPECT_FALSE(parse_training_line(line, &p)) << line;
        EXPECT_EQ(p.fen, "kept");
    }
}
