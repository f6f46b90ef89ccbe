// Perft counts against published values, and the perft, divide, pawndiv and
// epdtest commands through the real program.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine_process.h"
#include "move_test_support.h"
#include "moves/perft.h"
#include "position_fixture.h"

namespace {

const std::string START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
const std::string PERFT_HEADER = "\n-----------------------\n depth   nodes \n-----------------------\n";
const std::string PERFT_END = "-----------------------\n";
// True when text is prefix, a decimal number and suffix, in that order.
bool is_number_between(const std::string &text, const std::string &prefix, const std::string &suffix) {
    if (text.size() <= prefix.size() + suffix.size() || text.compare(0, prefix.size(), prefix) != 0 ||
        text.compare(text.size() - suffix.size(), suffix.size(), suffix) != 0)
        return false;
    const std::string digits = text.substr(prefix.size(), text.size() - prefix.size() - suffix.size());
    return digits.find_first_not_of("0123456789") == std::string::npos;
}

// The output without its closing time lines, which hold the elapsed seconds.
std::string without_time(const std::string &out) {
    const auto at = out.rfind("time elapsed: \n");
    EXPECT_TRUE(at != std::string::npos &&
                is_number_between(out.substr(at), "time elapsed: \n-------------------\n", " s\n-------------------\n"))
        << out;
    return at == std::string::npos ? out : out.substr(0, at);
}

// A file of EPD lines in the temporary directory, removed at the end.
struct epd_file {
    std::string path;
    explicit epd_file(const std::string &text) {
        path = testing::TempDir() + "quoll_epd_XXXXXX";
        const int fd = mkstemp(path.data());
        EXPECT_GE(fd, 0);
        if (fd >= 0) {
            EXPECT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
            close(fd);
        }
    }
    ~epd_file() { std::remove(path.c_str()); }
};

using Perft = PositionTest;
using PerftCommands = PositionTest;

TEST_F(Perft, PublishedCounts) {
    struct Case {
        const char *fen;
        std::vector<uint64_t> counts;  // depths 1, 2, ...
    };
    const Case cases[] = {
        {START_FEN, {20, 400, 8902, 197281}},
        {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", {48, 2039, 97862}},
        {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", {14, 191, 2812, 43238, 674624}},
        {"r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", {6, 264, 9467, 422333}},
        {"rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", {44, 1486, 62379}},
        {"n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1", {24, 496, 9483, 182838}},
        {"8/8/1k6/2b5/2pP4/8/5K2/8 b - d3 0 1", {15, 126, 1928, 13931}},
        {"k1b5/8/8/3pP3/8/7K/8/8 w - d6 0 2", {5}},
    };
    perft_table_t table;
    ASSERT_TRUE(table.allocate());
    for (const Case &c : cases) {
        ASSERT_TRUE(board_from_fen(pos, c.fen)) << c.fen;
        const move_test::snapshot_t before = move_test::take_snapshot(pos);
        for (std::size_t d = 1; d <= c.counts.size(); ++d)
            EXPECT_EQ(perft_count(pos, table, static_cast<int>(d)), c.counts[d - 1]) << c.fen << " depth " << d;
        // The same counts again come from the table.
        EXPECT_EQ(perft_count(pos, table, static_cast<int>(c.counts.size())), c.counts.back()) << c.fen;
        EXPECT_EQ(perft(pos, table, 0), 1u);
        EXPECT_EQ(move_test::snapshot_diff(before, move_test::take_snapshot(pos), move_test::ALL_CODES, false), "") << c.fen;
    }
}

TEST_F(PerftCommands, PerftPrintsEachDepth) {
    EXPECT_EQ(run_engine("perft 3\n"),
              PERFT_HEADER + "     1   20\n     2   400\n     3   8902\n" + PERFT_END);
    EXPECT_EQ(run_engine("perft 0\n"), PERFT_HEADER + PERFT_END);
    EXPECT_EQ(run_engine("setboard 8/8/8/8/8/8/8/k1K5 b - - 0 1\nperft    2\n"),
              PERFT_HEADER + "     1   1\n     2   3\n" + PERFT_END);
}

TEST_F(PerftCommands, MissingOrInvalidDepthsAreRefusedWithTheRange) {
    struct Case {
        const char *input, *output;
    };
    const Case cases[] = {
        {"divide 0\n", "divide needs a depth from 1 to 20\n\n"},
        {"pawndiv 0\n", "pawndiv needs a depth from 1 to 20\n\n"},
        {"divide x\n", "divide needs a depth from 1 to 20\n\n"},
        {"divide -1\n", "divide needs a depth from 1 to 20\n\n"},
        {"divide\n", "divide needs a depth from 1 to 20\n\n"},
        {"pawndiv\n", "pawndiv needs a depth from 1 to 20\n\n"},
        {"perft\n", "perft needs a depth from 0 to 20\n\n"},
        {"perft abc\n", "perft needs a depth from 0 to 20\n\n"},
        {"perft 3x\n", "perft needs a depth from 0 to 20\n\n"},
        {"perft 2 3\n", "perft needs a depth from 0 to 20\n\n"},
        // Deeper than any count that ends; it would also outrun the undo history.
        {"perft 2000\n", "perft needs a depth from 0 to 20\n\n"},
    };
    for (const Case &c : cases) {
        int status = -1;
        EXPECT_EQ(run_engine(c.input, {}, &status), c.output) << c.input;
        EXPECT_EQ(status, 0);
    }
}

TEST_F(PerftCommands, EpdTestErrors) {
    // Which file, and why it cannot be read.
    EXPECT_EQ(run_engine("epdtest /nonexistent/quoll.epd\n"), "epdtest: /nonexistent/quoll.epd: No such file or directory\n\n");
    EXPECT_EQ(run_engine("epdtest\n"), "epdtest needs the name of an EPD file\n\n");
    EXPECT_EQ(run_engine("epdtest " + std::string(5000, 'a') + "\n"),
              "epdtest: " + std::string(5000, 'a') + ": File name too long\n\n");
    EXPECT_EQ(run_engine("epdtest " + std::string(QUOLL_TEST_DATA) + "\n"),
              "epdtest: " + std::string(QUOLL_TEST_DATA) + " is a folder, not an EPD file\n\n");
    // The message ends its line: the next output is not glued to it.
    EXPECT_EQ(run_engine("epdtest /nonexistent/quoll.epd\nversion\n"),
              "epdtest: /nonexistent/quoll.epd: No such file or directory\n\n" + NAME_VERSION + "\n\n");
}

TEST_F(PerftCommands, EpdTestLines) {
    const std::string long_token = std::string("D") + std::string(3000, 'x');
    epd_file file(START + " ;D1 20 ;D2 400\n" +                  // both right
                  START + " ;D2 400\n" +                         // its only entry is taken for depth 1
                  "4k3/8/8/8/8/8/8/4K3 w - - 0 1\n" +            // no entries
                  "xyz;D1 20\n" +                                // a FEN that does not read
                  START + " ;D1 20" + std::string(3000, ' ') + ";" + long_token + " 999 ;D 999 ;D2 400\n" +
                  "4k3/8/8/8/8/8/8/4K2R w K - 0 1 ;D1 ;D2\n");   // no counts: the last one read stays
    const std::string out = without_time(run_engine("epdtest " + file.path + "\n"));
    const std::string rule = "----------------------\n";
    std::string expected = "\nposition 1\n";
    expected += rule + START + " \n" + rule + "depth 1: done\ndepth 2: done\n" + rule + "unmatched: 0 \n\n" +
        "\nposition 2\n" + rule + START + " \n" + rule + "depth 1: error\n" + rule + "unmatched: 1 \n\n" +
        "\nposition 3\n" + rule + "4k3/8/8/8/8/8/8/4K3 w - - 0 1\n" + rule + rule + "unmatched: 0 \n\n" +
        "position 4 - FEN error!\n\n" +
        "\nposition 5\n" + rule + START + " \n" + rule + "depth 1: done\ndepth 2: done\n" + rule + "unmatched: 0 \n\n" +
        "\nposition 6\n" + rule + "4k3/8/8/8/8/8/8/4K2R w K - 0 1 \n" + rule + "depth 1: error\ndepth 2: error\n" + rule + "unmatched: 2 \n\n" +
        rule + "end_of_file.\ntotal mismatched depths: 3\n";
    EXPECT_EQ(out, expected);
    // The last position read stays set.
    const std::string then = run_engine("epdtest " + file.path + "\ngetfen\n");
    const std::string last = "-------------------\n\n4k3/8/8/8/8/8/8/4K2R w K - 0 1\n\n";
    ASSERT_GT(then.size(), last.size());
    EXPECT_EQ(then.substr(then.size() - last.size()), last);
}

TEST_F(PerftCommands, EpdTestReadsOnlyDepthOperations) {
    // Only operations named D and digits are depth entries: a D inside an
    // id, or an operation whose name merely starts with D, adds no phantom
    // depth (each once compared a perft count with a stray number).
    struct Case {
        std::string operations;
        std::string depths;  // the depth lines printed
        int unmatched;
    };
    const Case cases[] = {
        {";id \"Depth test D 5\" ;D1 20 ;D2 400", "depth 1: done\ndepth 2: done\n", 0},
        {";D1 20 ;id \"D2 ; D3 8902\" ;D2 400", "depth 1: done\ndepth 2: done\n", 0},
        {";id D ;Dx 5 ;D 7 ;DD1 9 ;D1x 9 ;D1 20", "depth 1: done\n", 0},
        {";D1\t20 ;  D2 400 ;D3 8902", "depth 1: done\ndepth 2: done\ndepth 3: done\n", 0},
        {";D1 20 ;c0 \"D2 400\"", "depth 1: done\n", 0},
        {";D1 21 ;D2 400", "depth 1: error\ndepth 2: done\n", 1},
    };
    const std::string rule = "----------------------\n";
    for (const Case &c : cases) {
        const epd_file file(START + " " + c.operations + "\n");
        const std::string out = without_time(run_engine("epdtest " + file.path + "\n"));
        const std::string expected = "\nposition 1\n" + rule + START + " \n" + rule + c.depths + rule + "unmatched: " +
                                     std::to_string(c.unmatched) + " \n\n" + rule + "end_of_file.\ntotal mismatched depths: " +
                                     std::to_string(c.unmatched) + "\n";
        EXPECT_EQ(out, expected) << c.operations;
    }
}

TEST_F(PerftCommands, EpdTestCountsAreSixtyFourBits) {
    // 2^32 + 20 must not be taken for 20.
    epd_file file(START + " ;D1 4294967316\n" + START + " ;D1 18446744073709551636\n");
    const std::string out = without_time(run_engine("epdtest " + file.path + "\n"));
    EXPECT_NE(out.find("total mismatched depths: 2\n"), std::string::npos) << out;
}

// The quick suite: every depth of every position matches, and the one
// position whose side not to move stands in check is refused.
TEST_F(PerftCommands, QuickSuite) {
    const std::string out = run_engine("epdtest " + std::string(QUOLL_TEST_DATA) + "/quick.epd\n", {}, nullptr);
    EXPECT_NE(out.find("total mismatched depths: 0\n"), std::string::npos) << out;
    EXPECT_NE(out.find("position 29 - FEN error!\n\n"), std::string::npos);
    EXPECT_NE(out.find("\nposition 30\n"), std::string::npos);
    std::size_t errors = 0;
    for (std::size_t at = out.find("error"); at != std::string::npos; at = out.find("error", at + 1)) ++errors;
    EXPECT_EQ(errors, 1u) << out;
    EXPECT_EQ(out.find("pawn_error"), std::string::npos);
}

// Runs a command in a child process whose address space has no room left for
// the perft table, and returns what it prints.
[[maybe_unused]] std::string output_without_memory(position_t &pos, void (*command)(position_t &, const char *),
                                                   const char *line) {
    int out[2];
    if (pipe(out) != 0) return "pipe failed";
    const pid_t pid = fork();
    if (pid == 0) {
        close(out[0]);
        dup2(out[1], STDOUT_FILENO);
        std::setvbuf(stdout, nullptr, _IONBF, 0);
        long pages = 0;
        if (std::FILE *statm = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
            std::fclose(statm);
        }
        const rlim_t room = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (8u << 20);
        const rlimit limit{room, room};
        setrlimit(RLIMIT_AS, &limit);
        command(pos, line);
        _exit(0);
    }
    close(out[1]);
    std::string text;
    char chunk[256];
    for (ssize_t n; (n = read(out[0], chunk, sizeof chunk)) > 0;) text.append(chunk, static_cast<std::size_t>(n));
    close(out[0]);
    waitpid(pid, nullptr, 0);
    return text;
}

TEST_F(PerftCommands, NotEnoughMemory) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer needs a large address space of its own";
#else
    ASSERT_TRUE(board_from_fen(pos, START_FEN));
    EXPECT_EQ(output_without_memory(pos, perft_command, "perft 3"), "not enough memory.\n");
    EXPECT_EQ(output_without_memory(pos, divide_command, "divide 2"), "not enough memory.\n");
    EXPECT_EQ(output_without_memory(pos, pawndiv_command, "pawndiv 2"), "not enough memory.\n");
    const epd_file file(START + " ;D1 20\n");
    EXPECT_EQ(output_without_memory(pos, epdtest_command, ("epdtest " + file.path).c_str()), "not enough memory.\n");
    // A missing file is reported before any memory is asked for.
    EXPECT_EQ(output_without_memory(pos, epdtest_command, "epdtest /nonexistent/quoll.epd"), "EPD error!\n");
#endif
}

TEST(ConsoleUndo, IsAnExactCommand) {
    EXPECT_EQ(run_engine("undo\ngetfen\n"), "nothing to take back\n\n\n" + START + "\n\n");
    // blanks around the word do not matter
    EXPECT_EQ(run_engine(" undo \ngetfen\n"), "nothing to take back\n\n\n" + START + "\n\n");
    EXPECT_EQ(run_engine("undo 2\n"), "Unknown option: undo 2\nType help for the commands\n\n");
}

}  // namespace
