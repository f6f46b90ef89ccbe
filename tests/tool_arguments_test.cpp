// The command lines of the tools: the shared reader of options and numbers,
// and each tool refusing a value that is no number, with a message and a
// failing status, before it starts its work.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "args.h"
#include "engine_pipe.h"

namespace {

// Each text is read against the bounds -7 and 100, both inclusive: -7 and 100 pass, while -8 and
// 101, one step outside, fail. The whole text must be the number, so a space on either side or a
// tail such as the one in 12abc refuses it.
TEST(ToolArguments, NumbersAreReadWholeAndInTheirRange) {
    const struct {
        const char *text;
        bool ok;
        int64_t value;
    } whole[] = {
        {"0", true, 0},     {"-7", true, -7},    {"+7", true, 7},     {"100", true, 100}, {"101", false, 0},
        {"-8", false, 0},   {"", false, 0},      {"abc", false, 0},   {"12abc", false, 0}, {" 5", false, 0},
        {"5 ", false, 0},   {"1.5", false, 0},   {"0x10", false, 0},  {"99999999999999999999", false, 0},
    };
    for (const auto &c : whole) {
        // 42 is the value of no case, so a reader that writes before it has decided to refuse
        // shows up in the second check.
        int64_t v = 42;
        EXPECT_EQ(parse_number(c.text, int64_t{-7}, int64_t{100}, &v), c.ok) << '"' << c.text << '"';
        EXPECT_EQ(v, c.ok ? c.value : 42) << '"' << c.text << "\" changed the value when refused";
    }
    // 18446744073709551615 is UINT64_MAX, and the text one higher must fail. strtoull returns that
    // same maximum on overflow, so the returned value alone can't tell the two apart.
    uint64_t u = 0;
    EXPECT_TRUE(parse_number("18446744073709551615", uint64_t{0}, UINT64_MAX, &u));
    EXPECT_EQ(u, UINT64_MAX);
    EXPECT_FALSE(parse_number("-1", uint64_t{0}, UINT64_MAX, &u)) << "strtoull would read it as the largest";
    EXPECT_FALSE(parse_number("18446744073709551616", uint64_t{0}, UINT64_MAX, &u));

    // The range here is 0 to 1. A nan compares false with both bounds, so a check that only asks
    // whether the value is too low or too high would let it in; 1e999 is beyond the range of a
    // double.
    const struct {
        const char *text;
        bool ok;
    } real[] = {
        {"0.5", true}, {"1e-8", true}, {".25", true}, {"1", true}, {"-0", true}, {"1.5", false}, {"-0.1", false},
        {"nan", false}, {"inf", false}, {"1e999", false}, {"0.5x", false}, {"", false}, {"abc", false},
    };
    for (const auto &c : real) {
        double v = 0;
        EXPECT_EQ(parse_number(c.text, 0.0, 1.0, &v), c.ok) << '"' << c.text << '"';
    }
}

// Each case: the command line after the program's name, and what the reader
// makes of it.
TEST(ToolArguments, OptionsFlagsAndRefusals) {
    struct settings_t {
        bool all = false;
        std::string out;
        std::vector<std::string> data, words;
        int jobs = 1;
        uint64_t seed = 1;
        float rate = 0.5f;
        std::string format = "binary";
    };
    // Registers one option of each kind against the fields of s and parses the line. The line is
    // taken by value because argv needs writable characters, and the error is copied out because
    // args ends with the call.
    const auto read = [](std::vector<std::string> line, settings_t *s, std::string *error, bool takes_words = true) {
        args_t args("quoll_tool");
        args.flag("--all", &s->all);
        args.text("--out", &s->out);
        args.texts("--data", &s->data);
        args.number("-j", &s->jobs, 1, 256);
        args.number("--seed", &s->seed, uint64_t{0}, UINT64_MAX);
        args.number("--rate", &s->rate, 0.0f, 2.0f);
        // The callback stores the text first and then judges it; returning false is what refuses
        // it, and the description before it ends up in brackets in the message, as the xml case
        // below shows.
        args.custom("--format", "binary or text", [s](const std::string &v) {
            s->format = v;
            return v == "binary" || v == "text";
        });
        if (takes_words) args.words(&s->words);
        // The count covers the program's name too, and no null pointer closes the array, so the
        // parser has to go by the count.
        std::vector<char *> argv{const_cast<char *>("quoll_tool")};
        for (std::string &word : line) argv.push_back(word.data());
        const bool ok = args.parse(static_cast<int>(argv.size()), argv.data());
        *error = args.error();
        return ok;
    };

    settings_t s;
    std::string error;
    // Words and options are mixed on purpose: the words keep their order wherever they stand, a
    // lone "-" counts as a word, and --data gathers its values where --out replaces them.
    ASSERT_TRUE(read({"--data", "a", "in", "--all", "--data", "b", "-j4", "--out", "x", "--out", "y", "--seed", "7",
                      "--rate", "1.5", "--format", "text", "-", "more"},
                     &s, &error))
        << error;
    EXPECT_TRUE(s.all);
    EXPECT_EQ(s.data, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(s.out, "y") << "the last value counts";
    EXPECT_EQ(s.jobs, 4) << "a one-letter option takes its value joined";
    EXPECT_EQ(s.seed, 7u);
    EXPECT_EQ(s.rate, 1.5f);
    EXPECT_EQ(s.format, "text");
    EXPECT_EQ(s.words, (std::vector<std::string>{"in", "-", "more"}));

    // Messages are compared whole. A range that ends at the type's maximum is worded "at least 0",
    // others name both ends, and a joined value is reported apart from its option, so -j300 gives
    // "-j: 300".
    const struct {
        std::vector<std::string> line;
        const char *error;
    } refused[] = {
        {{"--seed", "abc"}, "quoll_tool: bad value for --seed: abc (a whole number of at least 0)"},
        {{"--seed", "-1"}, "quoll_tool: bad value for --seed: -1 (a whole number of at least 0)"},
        {{"-j", "0"}, "quoll_tool: bad value for -j: 0 (a whole number from 1 to 256)"},
        {{"-j300"}, "quoll_tool: bad value for -j: 300 (a whole number from 1 to 256)"},
        {{"-j", "4x"}, "quoll_tool: bad value for -j: 4x (a whole number from 1 to 256)"},
        {{"--rate", "2.5"}, "quoll_tool: bad value for --rate: 2.5 (a number from 0 to 2)"},
        {{"--format", "xml"}, "quoll_tool: bad value for --format: xml (binary or text)"},
        {{"--out"}, "quoll_tool: --out needs a value"},
        {{"--all", "--frobnicate", "1"}, "quoll_tool: unknown option --frobnicate"},
        {{"-x"}, "quoll_tool: unknown option -x"},
        {{"-allx"}, "quoll_tool: unknown option -allx"},
    };
    for (const auto &c : refused) {
        // Fresh settings for each case, so nothing read from one line carries over to the next.
        settings_t t;
        EXPECT_FALSE(read(c.line, &t, &error)) << c.error;
        EXPECT_EQ(error, c.error);
    }
    // A tool that takes no words refuses one.
    settings_t none;
    EXPECT_FALSE(read({"stray"}, &none, &error, false));
    EXPECT_EQ(error, "quoll_tool: unexpected argument stray");
}

// Runs a tool with the arguments; its standard output and error together.
std::string run_tool(const std::string &program, const std::vector<std::string> &arguments, int *status) {
    // After -c and its script, sh takes the next word as $0 and the rest as $@. The quotes keep
    // each argument whole, even with spaces in it, and 2>&1 joins the two streams in the order
    // written.
    std::vector<std::string> words{"-c", "\"$0\" \"$@\" 2>&1", program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    EnginePipe shell("/bin/sh", words);
    shell.close_input();
    // Read to the end before waiting for the exit: a tool that fills the pipe blocks until someone
    // reads it.
    std::string out = shell.read_all(60000);
    *status = shell.wait_exit(10000);
    return out;
}

// Values that atoi and atof once read as 0 or as their leading digits, so
// that a typing error went on with another setting than the one asked for.
TEST(ToolArguments, EveryToolRefusesAValueThatIsNoNumber) {
    const std::string out = (std::filesystem::temp_directory_path() / "quoll_tool_arguments_test.bin").string();
    // A file left by an earlier run would fail the check at the end of each case.
    std::filesystem::remove(out);
    // The expected status differs by tool: 2 for datagen and convert, 1 for train and match. The
    // train cases expect no usage text, hence the false at their end.
    const struct {
        const char *program;
        std::vector<std::string> arguments;
        int status;
        std::string message;
        bool with_usage = true;
    } cases[] = {
        {QUOLL_DATAGEN_BINARY, {"--games", "abc", "--out", out}, 2, "bad value for --games: abc"},
        {QUOLL_DATAGEN_BINARY, {"--games", "2", "--out", out, "--seed", "abc"}, 2, "bad value for --seed: abc"},
        {QUOLL_DATAGEN_BINARY, {"--games", "2", "--out", out, "--nodes", "12abc"}, 2, "bad value for --nodes: 12abc"},
        {QUOLL_DATAGEN_BINARY, {"--games", "2", "--out", out, "--random-plies", "x"}, 2,
         "bad value for --random-plies: x"},
        {QUOLL_TRAIN_BINARY, {"--data", out, "--epochs", "2.5"}, 1, "bad value for --epochs: 2.5", false},
        {QUOLL_TRAIN_BINARY, {"--data", out, "--seed", "-1"}, 1, "bad value for --seed: -1", false},
        {QUOLL_TRAIN_BINARY, {"--data", out, "--output-buckets", "9"}, 1, "bad value for --output-buckets: 9", false},
        {QUOLL_MATCH_BINARY, {"--games", "abc"}, 1, "bad value for --games: abc"},
        {QUOLL_MATCH_BINARY, {"-jx"}, 1, "bad value for -j: x"},
        {QUOLL_CONVERT_BINARY, {"--frobnicate", "in.txt", "out.bin"}, 2, "unknown option --frobnicate"},
    };
    for (const auto &c : cases) {
        std::string line = c.program;
        for (const std::string &a : c.arguments) line += " " + a;
        SCOPED_TRACE(line);
        int status = -1;
        const std::string text = run_tool(c.program, c.arguments, &status);
        EXPECT_EQ(status, c.status);
        const std::string name = std::filesystem::path(c.program).filename().string();
        // rfind from position 0 matches only at the start, so the message must be the very first
        // output, led by the binary's own file name.
        EXPECT_EQ(text.rfind(name + ": " + c.message, 0), 0u) << text;
        EXPECT_EQ(text.find("usage: " + name) != std::string::npos, c.with_usage) << text;
        EXPECT_FALSE(std::filesystem::exists(out)) << "the tool started its work";
    }
}

}  // namespace
