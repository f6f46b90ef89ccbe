// The tools' command lines: see args.h.
#include "args.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <type_traits>
#include <utility>

namespace {

// strtoll and its kin skip leading blanks and take a sign; a value is the
// whole word or nothing.
bool starts_as_number(const std::string &text) {
    // Without the empty check "" would read as 0, since the conversion stops at once on the
    // terminating null and sets no error. The cast matters because isspace is undefined for
    // negative char values.
    return !text.empty() && !std::isspace(static_cast<unsigned char>(text[0]));
}

// What a range of numbers takes, for the message of a bad value.
template <typename T>
std::string range_text(const char *kind, T low, T high) {
    const auto text = [](T v) {
        if constexpr (std::is_floating_point_v<T>) {
            std::string s = std::to_string(v);
            s.erase(s.find_last_not_of('0') + 1);  // 0.500000 as 0.5, 1.000000 as 1
            // The point stops the trimming, so 100.000000 becomes "100." and then "100", with the
            // zeros of the whole part kept.
            if (s.back() == '.') s.pop_back();
            return s;
        } else {
            return std::to_string(v);
        }
    };
    // An unsigned range from 0 has a bound worth saying: no sign.
    const bool lowest = std::is_signed_v<T> && low == std::numeric_limits<T>::lowest();
    // The limits are those of T, so INT_MAX on an int option counts as no upper bound even though
    // the value is read as int64_t.
    const bool highest = high == std::numeric_limits<T>::max();
    if (lowest && highest) return kind;
    if (highest) return std::string(kind) + " of at least " + text(low);
    if (lowest) return std::string(kind) + " of at most " + text(high);
    return std::string(kind) + " from " + text(low) + " to " + text(high);
}

}  // namespace

bool parse_number(const std::string &text, int64_t low, int64_t high, int64_t *out) {
    if (!starts_as_number(text)) return false;
    char *end = nullptr;
    // strtoll sets errno on overflow but never clears it, so an older error would refuse a good
    // number. An overflowing value comes back clamped to the limit, which the range test alone
    // would accept when high is INT64_MAX.
    errno = 0;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    if (*end != '\0' || errno != 0 || v < low || v > high) return false;
    *out = v;
    return true;
}

bool parse_number(const std::string &text, uint64_t low, uint64_t high, uint64_t *out) {
    // strtoull reads "-1" as the largest value.
    if (!starts_as_number(text) || text[0] == '-') return false;
    char *end = nullptr;
    errno = 0;
    const unsigned long long v = std::strtoull(text.c_str(), &end, 10);
    if (*end != '\0' || errno != 0 || v < low || v > high) return false;
    *out = v;
    return true;
}

bool parse_number(const std::string &text, double low, double high, double *out) {
    if (!starts_as_number(text)) return false;
    char *end = nullptr;
    errno = 0;
    const double v = std::strtod(text.c_str(), &end);
    // strtod also reads "inf" and "nan" without a range error; the finiteness test refuses both,
    // while 1e400 fails through ERANGE. On any refusal *out keeps its earlier value.
    if (*end != '\0' || errno == ERANGE || !std::isfinite(v) || !(v >= low && v <= high)) return false;
    *out = v;
    return true;
}

void args_t::add(const std::string &name, bool takes_value, const std::string &expected,
                 std::function<bool(const std::string &)> read) {
    // The reader runs later, inside parse, so whatever its captured pointers refer to must still
    // be alive then.
    options_.push_back({name, takes_value, expected, std::move(read)});
}

void args_t::flag(const std::string &name, bool *out) {
    // The assignment yields true, which doubles as the reader's success result.
    add(name, false, "", [out](const std::string &) { return *out = true; });
}

void args_t::text(const std::string &name, std::string *out) {
    add(name, true, "", [out](const std::string &v) {
        *out = v;
        return true;
    });
}

void args_t::texts(const std::string &name, std::vector<std::string> *out) {
    add(name, true, "", [out](const std::string &v) {
        out->push_back(v);
        return true;
    });
}

void args_t::number(const std::string &name, int *out, int low, int high) {
    // Captured by value because the parameters are gone by the time parse calls the reader. The
    // bounds are ints, so a number that passes them fits the cast below.
    add(name, true, range_text("a whole number", low, high), [=](const std::string &v) {
        int64_t n = 0;
        if (!parse_number(v, low, high, &n)) return false;
        *out = static_cast<int>(n);
        return true;
    });
}

void args_t::number(const std::string &name, int64_t *out, int64_t low, int64_t high) {
    add(name, true, range_text("a whole number", low, high),
        [=](const std::string &v) { return parse_number(v, low, high, out); });
}

void args_t::number(const std::string &name, uint64_t *out, uint64_t low, uint64_t high) {
    add(name, true, range_text("a whole number", low, high),
        [=](const std::string &v) { return parse_number(v, low, high, out); });
}

void args_t::number(const std::string &name, double *out, double low, double high) {
    add(name, true, range_text("a number", low, high),
        [=](const std::string &v) { return parse_number(v, low, high, out); });
}

void args_t::number(const std::string &name, float *out, float low, float high) {
    // The float's own limits stand for "no limit" in the message, as a double's would.
    const double lo = low == std::numeric_limits<float>::lowest() ? std::numeric_limits<double>::lowest() : low;
    // Without this widening, range_text would compare a float limit with the double's and print it
    // as a bound dozens of digits long.
    const double hi = high == std::numeric_limits<float>::max() ? std::numeric_limits<double>::max() : high;
    add(name, true, range_text("a number", lo, hi), [=](const std::string &v) {
        double x = 0;
        if (!parse_number(v, lo, hi, &x)) return false;
        *out = static_cast<float>(x);
        return true;
    });
}

void args_t::custom(const std::string &name, const std::string &expected,
                    std::function<bool(const std::string &)> read) {
    add(name, true, expected, std::move(read));
}

void args_t::words(std::vector<std::string> *out) { words_ = out; }

// The first option declared under a name wins. The pointer goes into options_, so a later add may
// invalidate it.
const args_t::option_t *args_t::find(const std::string &name) const {
    for (const option_t &o : options_)
        if (o.name == name) return &o;
    return nullptr;
}

// Values are stored as the words are read, so when a word is refused, the options before it have
// already taken effect.
bool args_t::parse(int argc, char **argv) {
    for (int i = 1; i < argc; ++i) {
        std::string word = argv[i];
        std::string joined;  // the value of "-j4"
        const option_t *option = find(word);
        // Only single-dash words are split, after the whole word matched no option: "-j4" becomes
        // "-j" with "4", while "--jobs" is left whole.
        if (option == nullptr && word.size() > 2 && word[0] == '-' && word[1] != '-') {
            option = find(word.substr(0, 2));
            if (option != nullptr && option->takes_value) {
                joined = word.substr(2);
                // Messages then name the option as declared, "-j" rather than "-j4".
                word = option->name;
            } else {
                // A flag takes nothing joined, so "-hx" is refused as a whole even where "-h" is
                // declared.
                option = nullptr;
            }
        }
        if (option == nullptr) {
            // A lone "-" and an empty word count as plain words here, not as options.
            if (words_ != nullptr && (word.empty() || word[0] != '-' || word == "-")) {
                words_->push_back(word);
                continue;
            }
            error_ = refusal((word.empty() || word[0] != '-' ? "unexpected argument " : "unknown option ") + word);
            return false;
        }
        if (!option->takes_value) {
            option->read("");
            continue;
        }
        if (joined.empty() && i + 1 >= argc) {
            error_ = refusal(word + " needs a value");
            return false;
        }
        // The next word is taken whatever it looks like, so a negative number such as "-5" reaches
        // the reader instead of being looked up as an option.
        const std::string value = joined.empty() ? argv[++i] : joined;
        if (!option->read(value)) {
            error_ = refusal("bad value for " + word + ": " + value +
                             (option->expected.empty() ? "" : " (" + option->expected + ")"));
            return false;
        }
    }
    return true;
}
