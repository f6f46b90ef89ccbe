#pragma once
// The command lines of the tools. Each option is declared once, with where
// its value goes: a flag, "--name value" (given again, the last value
// counts), an option that may be given many times, a number read whole and
// held to its range, or a value the tool reads itself. A one-letter option
// also takes its value joined ("-j4"). Every refusal reads the same way:
//
//   quoll_datagen: bad value for --games: abc (a whole number of at least 1)
//   quoll_datagen: --games needs a value
//   quoll_datagen: unknown option --frobnicate
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// Reads text whole as a number within [low, high]: false for no digits,
// characters after them, a value out of the range, or one not finite.
bool parse_number(const std::string &text, int64_t low, int64_t high, int64_t *out);
bool parse_number(const std::string &text, uint64_t low, uint64_t high, uint64_t *out);
bool parse_number(const std::string &text, double low, double high, double *out);

class args_t {
public:
    explicit args_t(std::string program) : program_(std::move(program)) {}

    void flag(const std::string &name, bool *out);
    void text(const std::string &name, std::string *out);
    void texts(const std::string &name, std::vector<std::string> *out);
    void number(const std::string &name, int *out, int low, int high);
    void number(const std::string &name, int64_t *out, int64_t low, int64_t high);
    void number(const std::string &name, uint64_t *out, uint64_t low, uint64_t high);
    void number(const std::string &name, double *out, double low, double high);
    void number(const std::string &name, float *out, float low, float high);
    // A value the tool reads itself; read returns false for one it refuses,
    // and expected says what it takes ("binary or text").
    void custom(const std::string &name, const std::string &expected, std::function<bool(const std::string &)> read);
    // The words that are no option; without this, such a word is refused.
    void words(std::vector<std::string> *out);

    // Reads the command line; false at the first word refused, error() then
    // saying why.
    bool parse(int argc, char **argv);
    const std::string &error() const { return error_; }
    // A refusal that the tool finds itself, in the same form.
    std::string refusal(const std::string &what) const { return program_ + ": " + what; }

private:
    struct option_t {
        std::string name;
        bool takes_value;
        std::string expected;  // for the message of a bad value
        std::function<bool(const std::string &)> read;
    };
    void add(const std::string &name, bool takes_value, const std::string &expected,
             std::function<bool(const std::string &)> read);
    const option_t *find(const std::string &name) const;

    std::string program_;
    std::vector<option_t> options_;
    std::vector<std::string> *words_ = nullptr;
    std::string error_;
};
