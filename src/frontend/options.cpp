/*
 * Keeps a constant table of option records and serves the UCI answer, setoption and the console
 * from it by walking that table. A value given to setoption goes from options_set to the handler
 * for the option's type, which parses it, brings a number into range and calls the function stored
 * in the record. Those functions either store a field of the engine's settings or do further work,
 * such as resizing the hash table or switching the network. A refused value leaves the setting
 * alone and is answered with an info string. The table itself is never written to, so the current
 * values live in the engine and not here.
 */
#include "frontend/options.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "book/book.h"
#include "frontend/engine.h"
#include "nnue/net.h"
#include "support/message.h"
#include "search/searchinfo.h"
#include "search/strength.h"
#include "tablebase/tablebase.h"
#include "search/threads.h"
#include "search/tt.h"
#include "support/text.h"

namespace {

constexpr int32_t OVERHEAD_MAX_MS = 5000;

// Compares in 64 bits before narrowing, so the cast is reached only by a value that fits. With a
// range of 0 to 5000, 5000000000 gives 5000 and -3 gives 0.
int32_t clamp_int(int64_t v, int32_t low, int32_t high) {
    return v < low ? low : v > high ? high : static_cast<int32_t>(v);
}

// What setting an option does where storing the value is not all of it.
bool set_hash(engine_t &e, int32_t mb) { return engine_set_hash(e, mb); }
void hash_failed(engine_t &e, int32_t mb, const std::string &outside) {
    // set_spin prints nothing more after a failure, so the range note has to be worked into this
    // message or it would be lost. The size said to stay is read from the settings after the
    // attempt, while mb is the size asked for, already clamped.
    if (!outside.empty())
        report_info_string(protocol_t::uci, "%s, and %d MB could not be allocated: Hash stays %d, emptied",
                           outside.c_str(), mb, e.settings.hash_mb);
    else
        report_info_string(protocol_t::uci, "Hash %d MB could not be allocated: Hash stays %d, emptied", mb,
                           e.settings.hash_mb);
}
bool set_threads(engine_t &e, int32_t count) { return engine_set_threads(e, count); }
// Prints the range note first, since set_spin leaves it out after a failure, then the thread count
// the settings hold after the attempt, which may differ from count.
void threads_failed(engine_t &e, int32_t count, const std::string &outside) {
    if (!outside.empty()) report_info_string(protocol_t::uci, "%s: set to %d", outside.c_str(), count);
    report_info_string(protocol_t::uci, "only %d search threads could be started", e.settings.threads);
}
// The flag is stored before the book is opened and stays on whatever comes of the opening.
void set_own_book(engine_t &e, bool on) {
    e.settings.own_book = on;
    if (on) book_open(e.book);
    else book_close(e.book);
}
// The engine goes unused: the parameter is there only to fit the set_text signature that the
// string options share.
void set_eval_file(engine_t &, const std::string &path) {
    std::string message;
    net_use_file(path, message);
    report_info_string(protocol_t::uci, "EvalFile: %s", message.c_str());
}

// The options, in the order of the uci answer. The defaults are read from
// the records that hold the settings.
constexpr settings_t DEFAULTS{};
constexpr tb_settings_t TB_DEFAULTS{};

// Fills only the spin members and leaves the other function pointers null, so a caller must look
// at the type before calling through a record. get may be null for an option whose value cannot be
// read back here, but set may not.
constexpr option_t spin(const char *name, int32_t default_value, int32_t low, int32_t high,
                        int32_t (*get)(const engine_t &), bool (*set)(engine_t &, int32_t)) {
    option_t o{name, option_type_t::spin};
    o.default_value = default_value, o.low = low, o.high = high, o.get = get, o.set = set;
    return o;
}
// The bool default goes into default_value as 0 or 1, the same member a spin uses, and is turned
// back into true or false when printed.
constexpr option_t check(const char *name, bool default_value, bool (*get)(const engine_t &),
                         void (*set)(engine_t &, bool)) {
    option_t o{name, option_type_t::check};
    o.default_value = default_value, o.get_flag = get, o.set_flag = set;
    return o;
}
// Takes the record by value and returns the changed copy, so such calls can be nested inside the
// constant table. The help text becomes a printf format: a literal percent sign in it must be
// doubled, and any %d stands for low, then high.
constexpr option_t with_console(option_t o, const char *command, const char *help) {
    o.command = command, o.help = help;
    return o;
}
// Needed by every spin whose set can return false, because set_spin calls failed without testing
// it for null.
constexpr option_t with_failure(option_t o, void (*failed)(engine_t &, int32_t, const std::string &)) {
    o.failed = failed;
    return o;
}

constexpr option_t button(const char *name, void (*press)(engine_t &)) {
    option_t o{name, option_type_t::button};
    o.press = press;
    return o;
}
// default_text is only what the uci answer shows; nothing here applies it to the engine.
constexpr option_t text(const char *name, const char *default_text, void (*set)(engine_t &, const std::string &)) {
    option_t o{name, option_type_t::string};
    o.default_text = default_text, o.set_text = set;
    return o;
}

// An option that is a field of the settings and nothing more: its default
// is the field's, setting it stores the value.
template <auto field>
int32_t number_of(const engine_t &e) {
    // The field is a template argument, so each instantiation is an ordinary function whose
    // address fits the get pointer of the record.
    return e.settings.*field;
}
template <auto field>
bool store_number(engine_t &e, int32_t v) {
    // Storing a field cannot fail, which is why options made by number_setting need no failed
    // function.
    e.settings.*field = v;
    return true;
}
template <auto field>
bool flag_of(const engine_t &e) {
    return e.settings.*field;
}
template <auto field>
void store_flag(engine_t &e, bool on) {
    e.settings.*field = on;
}
// One member pointer supplies the default, the reader and the writer, so the three cannot drift
// apart. Fields inherited from search_settings_t, such as multipv, work the same way.
template <auto field>
constexpr option_t number_setting(const char *name, int32_t low, int32_t high) {
    return spin(name, DEFAULTS.*field, low, high, number_of<field>, store_number<field>);
}
template <auto field>
constexpr option_t flag_setting(const char *name) {
    return check(name, DEFAULTS.*field, flag_of<field>, store_flag<field>);
}

// Names must differ by more than case, since options_set stops at the first match. The lookups
// hand out pointers into this array, which stay valid for the whole run. A setter that ends in ",
// true" reports success whatever the call before the comma did.
constexpr option_t OPTIONS[] = {
    with_console(with_failure(spin("Hash", DEFAULTS.hash_mb, TT_MIN_MB, TT_MAX_MB, number_of<&settings_t::hash_mb>,
                                   set_hash),
                              hash_failed),
                 "hash", "- hash <MB> - sets the hash table size, %d to %d MB.\n"),
    with_console(with_failure(spin("Threads", DEFAULTS.threads, 1, THREADS_MAX, number_of<&settings_t::threads>,
                                   set_threads),
                              threads_failed),
                 "threads", "- threads <n> - searches with n threads, %d (the default) to %d.\n"),
    flag_setting<&settings_t::reset_timer>("Reset Timer On Ponderhit"),
    check("OwnBook", DEFAULTS.own_book, flag_of<&settings_t::own_book>, set_own_book),
    // Announced for interfaces; pondering is go ponder.
    flag_setting<&settings_t::ponder>("Ponder"),
    number_setting<&settings_t::multipv>("MultiPV", 1, MULTIPV_MAX),
    button("Clear Hash", engine_clear_hash),
    number_setting<&settings_t::move_overhead>("Move Overhead", 0, OVERHEAD_MAX_MS),
    flag_setting<&settings_t::analyse_mode>("UCI_AnalyseMode"),
    flag_setting<&settings_t::chess960>("UCI_Chess960"),
    flag_setting<&settings_t::show_wdl>("UCI_ShowWDL"),
    flag_setting<&settings_t::limit_strength>("UCI_LimitStrength"),
    with_console(number_setting<&settings_t::elo>("UCI_Elo", STRENGTH_ELO_MIN, STRENGTH_ELO_MAX), "elo",
                 "- elo <n> | elo off - plays at a strength of about n Elo (%d to %d), or at full strength (the "
                 "default).\n"),
    with_console(text("EvalFile", NET_BUILT_IN, set_eval_file), "evalfile",
                 "- evalfile <file> | evalfile <built-in> - evaluates with the network of a file, or with the "
                 "built-in one.\n"),
    // The tablebase options keep no value of their own to show when a value is refused.
    with_console(text("SyzygyPath", "<empty>",
                      [](engine_t &e, const std::string &path) {
                          // The lambda captures nothing, which lets it convert to the plain
                          // function pointer in the record; all state has to come in through e.
                          tb_set_path(e.tablebases, e.tt, protocol_t::uci, path.c_str());
                      }),
                 "tb", "- tb <folder> | tb off | tb - loads Syzygy tablebases from a folder, switches them off, or "
                       "tells what is loaded.\n"),
    spin("SyzygyProbeDepth", TB_DEFAULTS.probe_depth, TB_PROBE_DEPTH_MIN, TB_PROBE_DEPTH_MAX, nullptr,
         [](engine_t &e, int32_t plies) { return tb_set_probe_depth(e.tablebases, plies), true; }),
    check("Syzygy50MoveRule", TB_DEFAULTS.rule50, nullptr,
          [](engine_t &e, bool on) { tb_set_rule50(e.tablebases, e.tt, on); }),
    spin("SyzygyProbeLimit", TB_DEFAULTS.probe_limit, TB_PROBE_LIMIT_MIN, TB_PROBE_LIMIT_MAX, nullptr,
         [](engine_t &e, int32_t men) { return tb_set_probe_limit(e.tablebases, e.tt, men), true; }),
};

// The tablebase options are offered only by a build that probes tables.
bool offered(const option_t &o) { return tb_supported() || std::strncmp(o.name, "Syzygy", 6) != 0; }

// Refusals of setoption name the option and what it takes.
void refuse_value(const option_t &o, const std::string &value, const std::string &takes, const std::string &kept) {
    // For example, Ponder set to yes while it is off gives: Ponder takes true or false, not "yes":
    // it stays false.
    report_info_string(protocol_t::uci, "%s takes %s, not \"%s\": it stays %s", o.name, takes.c_str(), value.c_str(),
                       kept.c_str());
}

// A spin value: a whole number, brought into the range with a note.
void set_spin(engine_t &engine, const option_t &o, const std::string &value) {
    int64_t v = 0;
    if (!whole_integer(value, &v)) {
        refuse_value(o, value, "a number from " + std::to_string(o.low) + " to " + std::to_string(o.high),
                     o.get != nullptr ? std::to_string(o.get(engine)) : "as it was");
        return;
    }
    // A difference between n and v means the value was clamped. Move Overhead 9000 gives n = 5000
    // and the note "Move Overhead 9000 is outside 0 to 5000", to which ": set to 5000" is added on
    // success.
    const int32_t n = clamp_int(v, o.low, o.high);
    const std::string outside = n != v ? std::string(o.name) + " " + value + " is outside " + std::to_string(o.low) +
                                             " to " + std::to_string(o.high)
                                       : "";
    // The setter runs before any note is printed, because the wording depends on its outcome. On
    // failure the range note is handed to failed, and the return keeps it from being printed
    // twice.
    if (!o.set(engine, n)) {
        o.failed(engine, n, outside);
        return;
    }
    if (!outside.empty()) report_info_string(protocol_t::uci, "%s: set to %d", outside.c_str(), n);
}

// A check value: true or false in any case.
void set_check(engine_t &engine, const option_t &o, const std::string &value) {
    // Anything that is neither word is refused before set_flag is called, so past that test a
    // false is_true can only mean the text was false.
    const bool is_true = same_text_any_case(value, "true");
    if (!is_true && !same_text_any_case(value, "false")) {
        refuse_value(o, value, "true or false",
                     o.get_flag == nullptr ? "as it was" : o.get_flag(engine) ? "true" : "false");
        return;
    }
    o.set_flag(engine, is_true);
}

}  // namespace

void options_print_uci() {
    // The defaults printed are those of the table, not the current values, so the answer is the
    // same after options have been changed.
    for (const option_t &o : OPTIONS) {
        if (!offered(o)) continue;
        switch (o.type) {
            case option_type_t::spin:
                std::printf("option name %s type spin default %d min %d max %d\n", o.name, o.default_value, o.low,
                            o.high);
                break;
            case option_type_t::check:
                std::printf("option name %s type check default %s\n", o.name, o.default_value ? "true" : "false");
                break;
            case option_type_t::button: std::printf("option name %s type button\n", o.name); break;
            case option_type_t::string:
                std::printf("option name %s type string default %s\n", o.name, o.default_text);
                break;
        }
    }
}

// True means that the name was found, not that the value was accepted: a refused value has had its
// note by then and still returns true. A button ignores the value.
bool options_set(engine_t &engine, const std::string &name, const std::string &value) {
    for (const option_t &o : OPTIONS) {
        // An option this build does not offer is passed over like a wrong name, so setting it
        // returns false.
        if (!offered(o) || !same_text_any_case(name, o.name)) continue;
        switch (o.type) {
            case option_type_t::spin: set_spin(engine, o, value); break;
            case option_type_t::check: set_check(engine, o, value); break;
            case option_type_t::button: o.press(engine); break;
            case option_type_t::string: o.set_text(engine, value); break;
        }
        return true;
    }
    return false;
}

// Unlike options_set, this does not ask offered, so it also finds the Syzygy options in a build
// that cannot probe tables.
const option_t *option_named(const char *name) {
    for (const option_t &o : OPTIONS)
        if (std::strcmp(o.name, name) == 0) return &o;
    return nullptr;
}

// Options without a console command hold null there, which must be tested before strcmp reads it.
const option_t *option_of_command(const char *command) {
    for (const option_t &o : OPTIONS)
        if (o.command != nullptr && std::strcmp(o.command, command) == 0) return &o;
    return nullptr;
}

// An unknown command prints nothing. The range is passed for string options too, where it is 0 and
// 0; their help lines have no %d, and printf ignores surplus arguments.
void option_print_help(const char *command) {
    const option_t *o = option_of_command(command);
    if (o != nullptr) std::printf(o->help, o->low, o->high);
}
