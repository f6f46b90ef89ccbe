// quoll_match: plays a match between two UCI engine configurations and
// reports the score and the Elo difference. Each game runs in a process of
// its own, with its own pair of engine processes, so that several games can
// run at once. Each opening is played twice, each side taking white once. Openings
// may start from a FEN and carry the result expected from them, so that the
// tool can report how often each side did better than that.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "args.h"
#include "openings.h"
#include "position/position.h"
#include "referee.h"

namespace {

// A side is an engine configuration, not a colour: index 0 is A and index 1 is B in every array of
// sides, while the colour each one plays changes from game to game.
struct Side {
    std::string name;
    std::string command;               // the engine program and its arguments
    std::vector<std::string> options;  // lines sent after uciok, e.g. setoption lines
};

// Filled by parse_arguments before the first game and only read afterwards. Each game's process
// works on the copy it gets from fork, so nothing a game changed here would reach the match or
// another game.
struct Settings {
    Side sides[2];  // A and B
    int games = 2;
    int jobs = 1;
    GameRules rules;
    std::vector<Opening> openings;
    bool print_moves = false;
};

// Printed by main whenever parse_arguments returns false, for --help as well as for an error. The
// defaults given for --games and -j repeat the initial values in Settings, so the two have to
// change together.
const char USAGE[] =
    "usage: quoll_match [options]\n"
    "  --a-cmd CMD, --b-cmd CMD   engine command of side A / B (default: the quoll beside this program)\n"
    "  --a LINE, --b LINE         a line sent to A / B after uciok, e.g. \"setoption name Hash value 64\";\n"
    "                             may be given many times\n"
    "  --a-name NAME, --b-name NAME  names in the report (default A and B)\n"
    "  --games N                  number of games (default 2); each opening is played twice in a row,\n"
    "                             A taking white first\n"
    "  --tc BASE+INC              clock of each side in milliseconds (default 2000+20)\n"
    "  --nodes N                  each move a search of N nodes (\"go nodes N\") instead of a clock\n"
    "  -j N                       games played at once, each with its own two engines (default 1)\n"
    "  --openings FILE            openings, one a line: coordinate moves, or a FEN and any moves, either\n"
    "                             optionally ending in the result expected (1-0, 0-1, 1/2-1/2)\n"
    "                             (default: the built-in set)\n"
    "  --overrun MS               time a side may exceed its clock before it loses on time (default 100)\n"
    "  --move-limit PLIES         plies after which a game is drawn (default 400)\n"
    "  --moves                    print the moves of each game\n";

// The quoll program in the directory of this one.
std::string default_engine() {
    char path[PATH_MAX];
    // readlink adds no terminating zero, so the string below is built from the returned length. A
    // failure falls back to the bare name, which execvp then looks up in PATH.
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return "quoll";
    std::string self(path, static_cast<std::size_t>(n));
    // Keeps the path up to and including its last slash: "/opt/bin/quoll_match" gives
    // "/opt/bin/quoll".
    return self.substr(0, self.rfind('/') + 1) + "quoll";
}

// Returns false both for bad arguments and for a request for help; only the former prints an error
// first. The defaults are set before the parser runs, so that an option given on the command line
// replaces them.
bool parse_arguments(int argc, char **argv, Settings *s) {
    s->sides[0].name = "A";
    s->sides[1].name = "B";
    s->sides[0].command = s->sides[1].command = default_engine();
    std::string openings_file;
    bool clock_given = false, help = false;
    args_t args("quoll_match");
    args.flag("--moves", &s->print_moves);
    args.flag("-h", &help);
    args.flag("--help", &help);
    for (int side = 0; side < 2; ++side) {
        const std::string prefix = side == 0 ? "--a" : "--b";
        Side &it = s->sides[side];
        // A command without any word is refused because run_game takes the first word as the
        // program without checking that there is one. The lambda refers to the Side inside *s,
        // which outlives the loop.
        args.custom(prefix + "-cmd", "a command", [&it](const std::string &v) {
            it.command = v;
            return !words(v).empty();
        });
        args.texts(prefix, &it.options);
        args.text(prefix + "-name", &it.name);
    }
    args.number("--games", &s->games, 1, 1000000);
    args.number("-j", &s->jobs, 1, 256);
    // Splits at the first plus sign: "2000+20" gives a base of 2000 and an increment of 20. The
    // base must be at least 1, the increment may be 0, and the rules are written only once both
    // halves have parsed. clock_given records that the option was used at all, which the value
    // could not show, since it may equal the default.
    args.custom("--tc", "BASE+INC in milliseconds", [s, &clock_given](const std::string &v) {
        clock_given = true;
        const auto plus = v.find('+');
        int64_t base = 0, increment = 0;
        if (plus == std::string::npos || !parse_number(v.substr(0, plus), 1, 100000000, &base) ||
            !parse_number(v.substr(plus + 1), 0, 10000000, &increment))
            return false;
        s->rules.base_ms = static_cast<int>(base);
        s->rules.increment_ms = static_cast<int>(increment);
        return true;
    });
    // The lower bound of 1 keeps 0 free to mean that no node count was given and the game is
    // played on the clock, which is how print_game and main read it.
    args.number("--nodes", &s->rules.nodes, int64_t{1}, int64_t{1000000000});
    args.text("--openings", &openings_file);
    args.number("--overrun", &s->rules.overrun_ms, 0, 10000000);
    args.number("--move-limit", &s->rules.move_limit, 1, MOVE_LIMIT_MAX);
    if (!args.parse(argc, argv)) {
        std::cerr << args.error() << "\n";
        return false;
    }
    if (help) return false;
    if (clock_given && s->rules.nodes > 0) {
        std::cerr << "quoll_match: --tc and --nodes exclude each other\n";
        return false;
    }
    std::string error;
    if (openings_file.empty()) {
        s->openings = builtin_openings();
    } else if (!read_openings(openings_file, &s->openings, &error)) {
        std::cerr << "quoll_match: " << error << "\n";
        return false;
    }
    // Every opening is checked before the first game, so that no game ends
    // by a fault of the set.
    Referee check;
    for (const Opening &o : s->openings)
        if (!check.start(o, &error)) {
            std::cerr << "quoll_match: " << error << "\n";
            return false;
        }
    return true;
}

// The outcome of one game as the game's process reports it to the match.
struct Outcome {
    // Counted from 0; print_game adds 1 for display. The game number and a_colour are filled in by
    // main from its own records, and only the GameRecord comes through the pipe.
    int game = 0;
    int a_colour = WHITE;
    GameRecord record;
};

// Each opening serves two games in a row.
const Opening &opening_of(const Settings &s, int game) {
    // Games 0 and 1 take opening 0, games 2 and 3 opening 1, and so on, starting over when the set
    // runs out: with 3 openings, game 6 is back at opening 0. An odd number of games leaves the
    // last opening played with one colouring only.
    return s.openings[static_cast<std::size_t>(game / 2) % s.openings.size()];
}

// A game that ended by a fault of one side rather than by the rules or the clock.
bool is_fault(Ending ending) { return !ending_by_rule(ending) && ending != Ending::time_forfeit; }

// White's points of a result, doubled: 2 for 1-0, 1 for a draw, 0 for 0-1.
int white_points2(const std::string &result) { return result == "1-0" ? 2 : result == "0-1" ? 0 : 1; }

// One game from start to end in this process: starts both engines, plays,
// and writes the record to fd.
void run_game(const Settings &s, int game, int fd) {
    // A has White in even games. main works out the colour again by the same test when it collects
    // the record, so the two must agree.
    const int a_colour = game % 2 == 0 ? WHITE : BLACK;
    const Opening &opening = opening_of(s, game);
    std::vector<std::string> cmd[2] = {words(s.sides[0].command), words(s.sides[1].command)};
    EnginePipe a(cmd[0][0], std::vector<std::string>(cmd[0].begin() + 1, cmd[0].end()));
    EnginePipe b(cmd[1][0], std::vector<std::string>(cmd[1].begin() + 1, cmd[1].end()));
    // Indexed by side, like s.sides, and not by colour.
    EnginePipe *engines[2] = {&a, &b};
    GameRecord record;
    std::string error;
    // Stops at the first engine that fails to start and gives the game to its opponent. If B fails
    // in game 1, where A is Black, colour is White and the winner is Black, which is A.
    for (int e = 0; e < 2 && record.fault.empty(); ++e)
        if (!engine_start(*engines[e], s.sides[e].options, s.rules.startup_timeout_ms, &error)) {
            record.ending = Ending::no_answer;
            const int colour = e == 0 ? a_colour : 1 - a_colour;
            record.winner = 1 - colour;
            record.fault = s.sides[e].name + " did not start: " + error;
        }
    if (record.fault.empty()) {
        EnginePipe &white = *engines[a_colour == WHITE ? 0 : 1];
        EnginePipe &black = *engines[a_colour == WHITE ? 1 : 0];
        record = play_game(white, black, opening, s.rules);
    }
    // Each engine gets up to two seconds to quit by itself. One still running after that is killed
    // by the EnginePipe destructor when this function returns. Writing to an engine that has
    // already died only fails, because EnginePipe ignores SIGPIPE.
    for (EnginePipe *e : engines) {
        e->send("quit");
        e->wait_exit(2000);
    }
    // The record travels as three lines: ending, winner and both lowest clocks; the moves; the
    // fault. read_record takes them apart in the same order, so a new field has to be added in
    // both places. The moves line is written even when there are no moves, which keeps the fault
    // on the third line.
    std::string text = std::to_string(static_cast<int>(record.ending)) + " " + std::to_string(record.winner) +
                       " " + std::to_string(record.lowest_clock_ms[WHITE]) + " " +
                       std::to_string(record.lowest_clock_ms[BLACK]) + "\n";
    for (const std::string &m : record.moves) text += m + " ";
    text += "\n" + record.fault + "\n";
    const char *p = text.data();
    std::size_t left = text.size();
    // A write may take only part of the text, hence the loop. The whole record has to fit in the
    // pipe's buffer, because main reads it only after this process has ended. At no more than six
    // bytes for a coordinate move and its space, 400 plies need about 2400 bytes.
    while (left > 0) {
        const ssize_t n = write(fd, p, left);
        if (n <= 0) break;
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

// Reads to the end of the pipe, which comes once no process holds the write end. Returns false
// when the first two lines are missing or the first does not parse, as when the game's process
// died before writing.
bool read_record(int fd, GameRecord *record) {
    std::string text;
    char chunk[4096];
    ssize_t n;
    while ((n = read(fd, chunk, sizeof chunk)) > 0) text.append(chunk, static_cast<std::size_t>(n));
    std::istringstream in(text);
    std::string head, moves, fault;
    if (!std::getline(in, head) || !std::getline(in, moves)) return false;
    std::getline(in, fault);
    std::istringstream h(head);
    int ending;
    if (!(h >> ending >> record->winner >> record->lowest_clock_ms[WHITE] >> record->lowest_clock_ms[BLACK]))
        return false;
    // The number was written by a fork of this same program, so both ends share one numbering of
    // the endings.
    record->ending = static_cast<Ending>(ending);
    record->moves = words(moves);
    record->fault = fault;
    return true;
}

// Called as games finish, so with several jobs the numbers may appear out of order.
void print_game(const Settings &s, const Outcome &o) {
    const GameRecord &r = o.record;
    const std::string &white = s.sides[o.a_colour == WHITE ? 0 : 1].name;
    const std::string &black = s.sides[o.a_colour == WHITE ? 1 : 0].name;
    std::cout << "game " << o.game + 1 << ": white " << white << ", black " << black << ", "
              << result_text(r.winner) << " " << ending_name(r.ending) << ", " << r.moves.size() << " plies";
    if (s.rules.nodes == 0)
        std::cout << ", least time left: white " << r.lowest_clock_ms[WHITE] << " ms, black "
                  << r.lowest_clock_ms[BLACK] << " ms";
    const std::string &expected = opening_of(s, o.game).expected;
    if (!expected.empty()) std::cout << ", expected " << expected;
    if (s.print_moves) {
        std::cout << ", moves";
        for (const std::string &m : r.moves) std::cout << " " << m;
    }
    std::cout << std::endl;
    // A record may carry a fault text with an ending that is_fault does not count, such as a loss
    // on time; it is then printed without the word FAULT.
    if (!r.fault.empty()) {
        std::cerr << "*** game " << o.game + 1 << ": " << (is_fault(r.ending) ? "FAULT: " : "") << r.fault << std::endl;
    }
}

// Elo difference of a score fraction by the logistic formula.
double elo_of(double score) { return 0.0 - 400.0 * std::log10(1.0 / score - 1.0); }

// Wins, losses and score are counted from A's point of view. The outcomes must not be empty, since
// the score divides by their number; main returns before the call if they are.
void print_summary(const Settings &s, const std::vector<Outcome> &outcomes) {
    int wins = 0, draws = 0, losses = 0, faults = 0, time_losses = 0;
    // Games from openings with an expected result, by how the result compares.
    int as_expected = 0, better_for[2] = {0, 0}, with_expectation = 0;
    std::map<Ending, int> endings;
    for (const Outcome &o : outcomes) {
        const std::string &expected = opening_of(s, o.game).expected;
        // Games ended by a fault stay out of this comparison, though they count in the score
        // below. Losses on time are compared like any other result.
        if (!expected.empty() && !is_fault(o.record.ending)) {
            ++with_expectation;
            // In doubled points for White. If 0-1 was expected and the game was drawn, the gain is
            // 1 - 0 = 1, better for White; with A as Black that counts for B, index 1.
            const int gain = white_points2(result_text(o.record.winner)) - white_points2(expected);
            if (gain == 0) {
                ++as_expected;
            } else {
                // More for White than expected is better for the side that played White.
                ++better_for[(gain > 0) == (o.a_colour == WHITE) ? 0 : 1];
            }
        }
        // The winner is a colour, or negative for a draw, so it has to be compared with A's colour
        // in that game.
        const int winner = o.record.winner;
        if (winner < 0) {
            ++draws;
        } else if (winner == o.a_colour) {
            ++wins;
        } else {
            ++losses;
        }
        ++endings[o.record.ending];
        if (o.record.ending == Ending::time_forfeit) {
            ++time_losses;
        } else if (!ending_by_rule(o.record.ending)) {
            ++faults;
        }
    }
    // Counts the games that returned a record, which can be fewer than were asked for.
    const int n = wins + draws + losses;
    const double score = (wins + 0.5 * draws) / n;
    // The standard error of the mean result per game, from the spread of
    // the three results around the score.
    const double variance = (wins * (1 - score) * (1 - score) + draws * (0.5 - score) * (0.5 - score) +
                             losses * score * score) / n;
    // For 50 wins and 50 losses the score is 0.5, the variance 0.25 and the error sqrt(0.25 / 100)
    // = 0.05. Draws narrow it: with draws alone both are 0.
    const double error = std::sqrt(variance / n);
    char elo[64];
    // At a score of exactly 0 or 1 the logistic formula has no finite value.
    if (score <= 0 || score >= 1) {
        std::snprintf(elo, sizeof elo, "%s", score <= 0 ? "-inf" : "+inf");
    } else {
        // A 95 % interval, held inside 0 and 1 because a short match can overshoot: 3 wins and 1
        // loss give 0.75 + 0.42. The Elo curve is not straight, so the margin printed is half the
        // distance between the converted ends. A score of 0.5 with an error of 0.05 runs from
        // 0.402 to 0.598 and prints "+0.0 +/- 69.0".
        const double low = std::max(1e-6, score - 1.96 * error);
        const double high = std::min(1 - 1e-6, score + 1.96 * error);
        std::snprintf(elo, sizeof elo, "%+.1f +/- %.1f", elo_of(score), (elo_of(high) - elo_of(low)) / 2);
    }
    std::cout << "endings:";
    const char *separator = " ";
    for (const auto &[ending, count] : endings) {
        std::cout << separator << ending_name(ending) << " " << count;
        separator = ", ";
    }
    std::cout << "\n";
    char line[256];
    std::snprintf(line, sizeof line,
                  "summary: %s vs %s, games %d, wins %d, draws %d, losses %d, score %.1f %%, Elo %s, "
                  "losses on time %d, faults %d",
                  s.sides[0].name.c_str(), s.sides[1].name.c_str(), n, wins, draws, losses, 100 * score, elo,
                  time_losses, faults);
    std::cout << line << std::endl;
    if (with_expectation > 0)
        std::cout << "expected results: games " << with_expectation << ", as expected " << as_expected << ", better for "
                  << s.sides[0].name << " " << better_for[0] << ", better for " << s.sides[1].name << " "
                  << better_for[1] << std::endl;
}

}  // namespace

// Returns 0 when every game gave a record without a fault, whoever won and even if games were lost
// on time; 1 for bad arguments, help, or a failed pipe or fork; 2 when a game faulted or left no
// result.
int main(int argc, char **argv) {
    Settings s;
    if (!parse_arguments(argc, argv, &s)) {
        std::cerr << USAGE;
        return 1;
    }
    std::cout << "match " << s.sides[0].name << " vs " << s.sides[1].name << ": " << s.games << " games at ";
    if (s.rules.nodes > 0) {
        std::cout << s.rules.nodes << " nodes a move, ";
    } else {
        std::cout << s.rules.base_ms << "+" << s.rules.increment_ms << " ms, ";
    }
    std::cout << s.openings.size() << " openings, " << s.jobs << " at once" << std::endl;
    std::map<pid_t, std::pair<int, int>> running;  // pid -> game, read end of its pipe
    std::vector<Outcome> outcomes;
    int next = 0;
    bool lost_game = false;
    // Fills the free places, then waits for one game to end. As jobs is at least 1, a game is
    // always running when the wait is reached.
    while (next < s.games || !running.empty()) {
        while (next < s.games && static_cast<int>(running.size()) < s.jobs) {
            int fds[2];
            // Close-on-exec keeps the engines a game starts from inheriting the write end; an
            // engine that outlived its game would otherwise hold back the end of the record.
            if (pipe2(fds, O_CLOEXEC) != 0) {
                std::perror("quoll_match: pipe");
                return 1;
            }
            const pid_t pid = fork();
            if (pid < 0) {
                std::perror("quoll_match: fork");
                return 1;
            }
            if (pid == 0) {
                close(fds[0]);
                run_game(s, next, fds[1]);
                // By now run_game has returned and its engines are cleaned up. _exit leaves output
                // buffers inherited from the parent unflushed, so nothing is printed twice.
                _exit(0);
            }
            // Closed before the next fork, so that no later game holds this write end and
            // read_record can see the end of the pipe.
            close(fds[1]);
            running[pid] = {next, fds[0]};
            ++next;
        }
        int status = 0;
        const pid_t pid = waitpid(-1, &status, 0);
        const auto it = running.find(pid);
        // Also covers a failed waitpid, whose -1 matches no game; the loop simply waits again.
        if (it == running.end()) continue;
        Outcome o;
        o.game = it->second.first;
        o.a_colour = o.game % 2 == 0 ? WHITE : BLACK;
        // The record alone decides whether the game counts; the exit status is not consulted.
        if (!read_record(it->second.second, &o.record)) {
            // The referee's own process failed: no result for either side.
            std::cerr << "*** game " << o.game + 1 << ": FAULT: the game's process ended without a result\n";
            lost_game = true;
            close(it->second.second);
            running.erase(it);
            continue;
        }
        close(it->second.second);
        running.erase(it);
        print_game(s, o);
        outcomes.push_back(o);
    }
    // Every game's process failed, so there is no score to compute.
    if (outcomes.empty()) return 2;
    print_summary(s, outcomes);
    if (lost_game) return 2;
    for (const Outcome &o : outcomes)
        if (is_fault(o.record.ending)) return 2;
    return 0;
}
