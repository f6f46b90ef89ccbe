// The console commands through the real program, as a user types them.
#include <gtest/gtest.h>

#include <string>

#include "engine_process.h"

namespace {

const std::string START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

TEST(Console, CommandTexts) {
    struct Case {
        const char *input;
        std::string output;
    };
    const Case cases[] = {
        {"version\n", "Quoll 0.3.1 XR\n\n"},
        {"getfen\n", "\n" + START + "\n\n"},
        {"\n\n\n", ""},
        {"foo\n", "Unknown option: foo\n\n"},
        {"version \n", "Unknown option: version \n\n"},  // exact commands take no trailing blank
        {"stop\nlist\ntest\nsd\nst x\n", ""},          // lines holding sd or st are those commands
        {"setboard 8/8/8/8/8/8/8/8 w - - 0 1\ngetfen\n", "Illegal position (FEN) !\n\n" + START + "\n\n"},
        // The refusal ends its line: the next output is not glued to it.
        {"setboard rnbqkbnr/ppppXppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1\nversion\ngetfen\n",
         "Illegal position (FEN) !\nQuoll 0.3.1 XR\n\n\n" + START + "\n\n"},
        {"setboard   4k3/8/8/8/8/8/8/4K3 b - - 3 40\ngetfen\nnew\ngetfen\n",
         "\n4k3/8/8/8/8/8/8/4K3 b - - 3 40\n\n\n" + START + "\n\n"},
        {"hash 64\nhash\nhash 4096\nquit\nversion\n", ""},
    };
    for (const Case &c : cases) {
        int status = -1;
        EXPECT_EQ(run_engine(c.input, {}, &status), c.output) << c.input;
        EXPECT_EQ(status, 0) << c.input;
    }
}

TEST(Console, HelpText) {
    const std::string out = run_engine("help\n");
    EXPECT_EQ(out.rfind("\nQuoll chess engine\n", 0), 0u);
    EXPECT_NE(out.find("\n\nConsole mode commands:\n----------------------------\n- uci - entering uci mode.\n"), std::string::npos);
    EXPECT_NE(out.find("- hash <size> - determines the hash size in MB.(min. 8MB, max. 1024MB)\n"), std::string::npos);
    EXPECT_NE(out.find("- getfen - display the FEN string, coresponding to the current pos.\n"), std::string::npos);
    const std::string tail = "note: perft and divide are using another hash table with constant size of 25MB.\n\n";
    EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
    EXPECT_EQ(out.find("eval"), std::string::npos);
}

TEST(Console, ArgumentsAreCommandLines) {
    int status = -1;
    // Empty arguments are skipped and a move given as an argument is dropped silently.
    EXPECT_EQ(run_engine("getfen\n", {"", "e2e4", "setboard 4k3/8/8/8/8/8/8/4K3 w - - 0 1"}, &status),
              "\n4k3/8/8/8/8/8/8/4K3 w - - 0 1\n\n");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(run_engine("", {"version", "quit", "help"}, &status), "Quoll 0.3.1 XR\n\n");
    EXPECT_EQ(status, 0);
}

TEST(Console, EndOfInputEndsTheProgram) {
    int status = -1;
    EXPECT_EQ(run_engine("", {}, &status), "");
    EXPECT_EQ(status, 0);
    // A last line without its newline is still read.
    EXPECT_EQ(run_engine("version", {}, &status), "Quoll 0.3.1 XR\n\n");
    EXPECT_EQ(status, 0);
}

}  // namespace
