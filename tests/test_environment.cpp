// Brings the engine's global tables up once for the whole test program, as
// the program's start-up does.
#include <gtest/gtest.h>

#include "eval/pawns.h"
#include "frontend/options.h"
#include "position/board.h"
#include "search/tt.h"

namespace {

class EngineEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        ASSERT_TRUE(board_from_fen(START_FEN));
        if (tt == nullptr) tt_init(16);
        ASSERT_TRUE(pawn_table_init());
        options_init();
    }
};

[[maybe_unused]] ::testing::Environment *const environment =
    ::testing::AddGlobalTestEnvironment(new EngineEnvironment);

}  // namespace
