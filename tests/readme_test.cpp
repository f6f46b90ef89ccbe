// The README's console examples run as written, and its table of console
// commands is the help's list.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine_process.h"

namespace {

std::vector<std::string> readme_lines() {
    std::ifstream file(QUOLL_README);
    EXPECT_TRUE(file.good()) << QUOLL_README;
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    return lines;
}

// A console example: the arguments of its command line, the lines typed
// (marked "> "), and everything else, which is what the program prints.
struct example_t {
    int line = 0;  // of the README, for the messages
    std::vector<std::string> args;
    std::string input;
    std::string output;
};

// The words of a command line, "double quoted" or bare.
std::vector<std::string> shell_words(const std::string &text) {
    std::vector<std::string> words;
    std::size_t at = 0;
    while (at < text.size()) {
        if (text[at] == ' ') {
            ++at;
            continue;
        }
        std::string word;
        if (text[at] == '"') {
            const std::size_t end = text.find('"', at + 1);
            word = text.substr(at + 1, end - at - 1);
            at = end == std::string::npos ? text.size() : end + 1;
        } else {
            const std::size_t end = text.find(' ', at);
            word = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
            at = end == std::string::npos ? text.size() : end;
        }
        words.push_back(word);
    }
    return words;
}

// The indented block after each "<!-- console example -->" line.
std::vector<example_t> console_examples(const std::vector<std::string> &lines) {
    std::vector<example_t> examples;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i] != "<!-- console example -->") continue;
        std::size_t at = i + 1;
        while (at < lines.size() && lines[at].empty()) ++at;
        std::vector<std::string> block;
        for (; at < lines.size() && (lines[at].empty() || lines[at].rfind("    ", 0) == 0); ++at)
            block.push_back(lines[at].empty() ? "" : lines[at].substr(4));
        while (!block.empty() && block.back().empty()) block.pop_back();
        example_t example;
        example.line = static_cast<int>(i + 1);
        const std::string command = "$ ./build/quoll";
        EXPECT_TRUE(!block.empty() && block[0].rfind(command, 0) == 0) << "README.md:" << example.line;
        if (block.empty()) continue;
        example.args = shell_words(block[0].substr(std::min(command.size(), block[0].size())));
        for (std::size_t k = 1; k < block.size(); ++k) {
            if (block[k].rfind("> ", 0) == 0) example.input += block[k].substr(2) + "\n";
            else example.output += block[k] + "\n";
        }
        examples.push_back(example);
    }
    return examples;
}

// The output without the search lines, which the examples leave out: the
// header, the iteration lines and the speed line.
std::string without_search_lines(const std::string &out) {
    static const std::regex search_line(R"(^( d nodes +score pv|[ 0-9][0-9] [0-9]+ +(-?[0-9]+\.[0-9][0-9]|#-?[0-9]+) .*| +[0-9]+ Kn/s, .*)$)");
    std::istringstream lines(out);
    std::string kept;
    for (std::string line; std::getline(lines, line);)
        if (!std::regex_match(line, search_line)) kept += line + "\n";
    return kept;
}

std::string without_trailing_newlines(std::string text) {
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

TEST(Readme, ConsoleExamplesRunAsWritten) {
    const std::vector<example_t> examples = console_examples(readme_lines());
    ASSERT_FALSE(examples.empty()) << "no console example in " << QUOLL_README;
    // In a folder of its own: no book or other file of the working folder.
    char dir[] = "/tmp/quoll_readme_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    for (const example_t &example : examples) {
        EngineProcess engine(example.args, dir);
        engine.write_all(example.input);
        engine.close_input();
        const std::string out = without_search_lines(engine.read_all());
        EXPECT_EQ(engine.wait_exit(), 0) << "README.md:" << example.line;
        EXPECT_EQ(without_trailing_newlines(out), without_trailing_newlines(example.output))
            << "README.md:" << example.line << ": the example prints today (search lines left out):\n" << out;
    }
    rmdir(dir);
}

// The first word of each form of a command: "board" and "d" of
// "board (or d)", "tb" of "tb <folder> | tb off | tb".
void add_command_words(std::string forms, std::set<std::string> &words) {
    forms = std::regex_replace(forms, std::regex(R"(\(or ([^)]*)\))"), "| $1");
    forms = std::regex_replace(forms, std::regex(R"( or )"), " | ");
    std::istringstream parts(std::regex_replace(forms, std::regex(R"(\s*[|/]\s*)"), "\n"));
    for (std::string part; std::getline(parts, part);) {
        const std::size_t start = part.find_first_not_of(" `");
        if (start == std::string::npos) continue;
        words.insert(part.substr(start, part.find_first_of(" `", start) - start));
    }
}

TEST(Readme, ConsoleTableListsTheHelpCommands) {
    std::set<std::string> help;
    std::istringstream text(run_engine("help\n"));
    for (std::string line; std::getline(text, line);) {
        if (line.rfind("- ", 0) != 0) continue;
        const std::size_t end = line.find(" - ", 2);
        ASSERT_NE(end, std::string::npos) << line;
        add_command_words(line.substr(2, end - 2), help);
    }

    // The table after "## Console mode": rows "| `command` ... | what it does |".
    const std::vector<std::string> lines = readme_lines();
    std::set<std::string> table;
    bool in_section = false;
    for (const std::string &line : lines) {
        if (line.rfind("## ", 0) == 0) in_section = line == "## Console mode";
        if (!in_section || line.rfind("| `", 0) != 0) continue;
        const std::size_t end = line.find(" |", 2);
        std::string cell = line.substr(2, end - 2);
        std::string forms;
        for (std::size_t at = cell.find('`'); at != std::string::npos; at = cell.find('`', at)) {
            const std::size_t close = cell.find('`', at + 1);
            if (close == std::string::npos) break;
            forms += cell.substr(at + 1, close - at - 1) + " | ";
            at = close + 1;
        }
        add_command_words(forms, table);
    }
    EXPECT_GE(help.size(), 30u);
    EXPECT_EQ(table, help);
}

}  // namespace
