// Brings the test program's own position and pawn table up once, as the
// tests of the lower layers use them.
#include <gtest/gtest.h>

#include "test_position.h"

namespace {

class EngineEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        ASSERT_TRUE(board_from_fen(START_FEN));
        ASSERT_TRUE(pawn_table_init());
    }
};

[[maybe_unused]] ::testing::Environment *const environment =
    ::testing::AddGlobalTestEnvironment(new EngineEnvironment);

}  // namespace
