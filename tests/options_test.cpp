// The option table: the uci answer it prints announces for each option the
// value a fresh engine holds, within the option's range, and the console's
// setting commands find the options they set.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "frontend/engine.h"
#include "frontend/options.h"

namespace {

// Captures what options_print_uci writes to stdout and compares it, line by line, with an engine
// that has only been through engine_init. The second test looks up entries of the same table by
// console command and expects the very entry that option_named finds.
TEST(Options, AFreshEngineHoldsTheDefaultsTheUciAnswerAnnounces) {
    engine_t engine;
    engine_init(engine);
    testing::internal::CaptureStdout();
    options_print_uci();
    std::istringstream answer(testing::internal::GetCapturedStdout());
    int numbers = 0;
    for (std::string line; std::getline(answer, line);) {
        SCOPED_TRACE(line);
        const std::size_t type = line.find(" type ");
        ASSERT_EQ(line.rfind("option name ", 0), 0u);
        ASSERT_NE(type, std::string::npos);
        // The prefix checked above is 12 characters long, so for "option name Hash type spin" type
        // is 16 and the cut is 4 characters, Hash. Cutting at " type " keeps a name with spaces
        // whole.
        const option_t *option = option_named(line.substr(12, type - 12).c_str());
        ASSERT_NE(option, nullptr);
        std::istringstream rest(line.substr(type + 6));
        std::string kind, word, value;
        rest >> kind >> word >> value;
        if (kind == "spin") {
            int low = 0, high = 0;
            rest >> word >> low >> word >> high;
            EXPECT_LE(low, std::stoi(value));
            EXPECT_LE(std::stoi(value), high);
            // An entry without a getter has only its range checked, yet still counts below.
            if (option->get != nullptr) {
                EXPECT_EQ(option->get(engine), std::stoi(value));
            }
            ++numbers;
        } else if (kind == "check" && option->get_flag != nullptr) {
            EXPECT_EQ(option->get_flag(engine) ? "true" : "false", value);
            ++numbers;
        }
    }
    // Without this floor, empty output would skip the loop and pass.
    EXPECT_GE(numbers, 12);
}

TEST(Options, TheConsoleCommandsSetTheirOptions) {
    const struct {
        const char *command, *option;
    } cases[] = {{"hash", "Hash"}, {"threads", "Threads"}, {"elo", "UCI_Elo"}, {"evalfile", "EvalFile"},
                 {"tb", "SyzygyPath"}};
    for (const auto &c : cases) {
        const option_t *option = option_of_command(c.command);
        ASSERT_NE(option, nullptr) << c.command;
        EXPECT_STREQ(option->name, c.option);
        EXPECT_EQ(option, option_named(c.option));
    }
    // A word tied to no option gives null.
    EXPECT_EQ(option_of_command("sd"), nullptr);
}

}  // namespace
