#include "openings.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace {

// One opening a line; each game pair plays one, both engines taking each colour.
constexpr const char *BUILTIN_OPENINGS[] = {
    "e2e4 e7e5 g1f3 b8c6 f1b5 a7a6",          // Ruy Lopez
    "e2e4 e7e5 g1f3 b8c6 f1b5 g8f6",          // Berlin
    "e2e4 e7e5 g1f3 b8c6 f1c4 f8c5",          // Italian
    "e2e4 e7e5 g1f3 b8c6 f1c4 g8f6",          // Two Knights
    "e2e4 e7e5 g1f3 b8c6 d2d4 e5d4",          // Scotch
    "e2e4 e7e5 g1f3 b8c6 b1c3 g8f6",          // Four Knights
    "e2e4 e7e5 g1f3 g8f6 f3e5 d7d6",          // Petrov
    "e2e4 e7e5 g1f3 d7d6 d2d4 g8f6",          // Philidor
    "e2e4 e7e5 b1c3 g8f6 f2f4 d7d5",          // Vienna
    "e2e4 e7e5 f2f4 e5f4 g1f3 g7g5",          // King's Gambit
    "e2e4 e7e5 d2d4 e5d4 d1d4 b8c6",          // Centre Game
    "e2e4 c7c5 g1f3 d7d6 d2d4 c5d4 f3d4 g8f6",  // Open Sicilian
    "e2e4 c7c5 g1f3 b8c6 d2d4 c5d4 f3d4 g7g6",  // Accelerated Dragon
    "e2e4 c7c5 g1f3 e7e6 d2d4 c5d4 f3d4 a7a6",  // Kan
    "e2e4 c7c5 g1f3 d7d6 f1b5 c8d7",          // Moscow
    "e2e4 c7c5 b1c3 b8c6 g2g3 g7g6",          // Closed Sicilian
    "e2e4 c7c5 c2c3 g8f6 e4e5 f6d5",          // Alapin
    "e2e4 e7e6 d2d4 d7d5 b1c3 g8f6",          // French Classical
    "e2e4 e7e6 d2d4 d7d5 e4e5 c7c5",          // French Advance
    "e2e4 e7e6 d2d4 d7d5 b1d2 c7c5",          // French Tarrasch
    "e2e4 c7c6 d2d4 d7d5 b1c3 d5e4 c3e4 c8f5",  // Caro-Kann Classical
    "e2e4 c7c6 d2d4 d7d5 e4e5 c8f5",          // Caro-Kann Advance
    "e2e4 d7d6 d2d4 g8f6 b1c3 g7g6",          // Pirc
    "e2e4 g7g6 d2d4 f8g7 b1c3 d7d6",          // Modern
    "e2e4 d7d5 e4d5 d8d5 b1c3 d5a5",          // Scandinavian
    "e2e4 g8f6 e4e5 f6d5 d2d4 d7d6",          // Alekhine
    "d2d4 d7d5 c2c4 e7e6 b1c3 g8f6",          // Queen's Gambit Declined
    "d2d4 d7d5 c2c4 d5c4 g1f3 g8f6",          // Queen's Gambit Accepted
    "d2d4 d7d5 c2c4 c7c6 g1f3 g8f6",          // Slav
    "d2d4 d7d5 c2c4 c7c6 b1c3 g8f6 e2e3 e7e6",  // Semi-Slav
    "d2d4 d7d5 c2c4 b8c6 b1c3 d5c4",          // Chigorin
    "d2d4 g8f6 c2c4 e7e6 b1c3 f8b4",          // Nimzo-Indian
    "d2d4 g8f6 c2c4 e7e6 g1f3 b7b6",          // Queen's Indian
    "d2d4 g8f6 c2c4 e7e6 g1f3 f8b4",          // Bogo-Indian
    "d2d4 g8f6 c2c4 g7g6 b1c3 f8g7 e2e4 d7d6",  // King's Indian
    "d2d4 g8f6 c2c4 g7g6 b1c3 d7d5",          // Gruenfeld
    "d2d4 g8f6 c2c4 c7c5 d4d5 e7e6",          // Benoni
    "d2d4 g8f6 c2c4 c7c5 d4d5 b7b5",          // Benko
    "d2d4 g8f6 c2c4 e7e6 g2g3 d7d5",          // Catalan
    "d2d4 f7f5 g2g3 g8f6 f1g2 e7e6",          // Dutch
    "d2d4 d7d5 g1f3 g8f6 c1f4 e7e6",          // London
    "d2d4 g8f6 c1g5 e7e6 e2e4 h7h6",          // Trompowsky
    "d2d4 g8f6 g1f3 e7e6 c1g5 c7c5",          // Torre
    "d2d4 d7d5 e2e3 g8f6 f1d3 c7c5",          // Colle
    "c2c4 e7e5 b1c3 g8f6 g1f3 b8c6",          // English Four Knights
    "c2c4 c7c5 b1c3 b8c6 g2g3 g7g6",          // Symmetrical English
    "c2c4 g8f6 b1c3 e7e6 e2e4 d7d5",          // Mikenas
    "c2c4 e7e6 g1f3 d7d5 g2g3 g8f6",          // English, Agincourt
    "g1f3 d7d5 g2g3 g8f6 f1g2 e7e6",          // King's Indian Attack
    "g1f3 d7d5 c2c4 e7e6",                    // Reti
    "g1f3 g8f6 c2c4 g7g6 b1c3 f8g7",          // English, King's Indian set-up
    "g2g3 d7d5 f1g2 e7e5 d2d3 g8f6",          // King's Fianchetto
    "b2b3 e7e5 c1b2 b8c6 e2e3 g8f6",          // Larsen
    "f2f4 d7d5 g1f3 g8f6 e2e3 g7g6",          // Bird
};

bool is_result(const std::string &word) { return word == "1-0" || word == "0-1" || word == "1/2-1/2"; }

bool is_number(const std::string &word) {
    return !word.empty() && word.find_first_not_of("0123456789") == std::string::npos;
}

// A line of the file: [FEN] [moves] [result]. A FEN is told apart from
// moves by the '/' of its placement; its move counters are the numbers
// after its fourth field.
Opening parse(const std::string &line) {
    std::vector<std::string> w = words(line);
    Opening o;
    if (!w.empty() && is_result(w.back())) {
        o.expected = w.back();
        w.pop_back();
    }
    std::size_t next = 0;
    if (!w.empty() && w[0].find('/') != std::string::npos) {
        next = std::min<std::size_t>(4, w.size());
        while (next < w.size() && next < 6 && is_number(w[next])) ++next;
        for (std::size_t i = 0; i < next; ++i) o.fen += (i ? " " : "") + w[i];
    }
    o.moves.assign(w.begin() + static_cast<std::ptrdiff_t>(next), w.end());
    return o;
}

}  // namespace

std::vector<std::string> words(const std::string &line) {
    std::vector<std::string> out;
    std::istringstream in(line);
    std::string w;
    while (in >> w) out.push_back(w);
    return out;
}

const std::vector<Opening> &builtin_openings() {
    static const std::vector<Opening> openings = [] {
        std::vector<Opening> all;
        for (const char *line : BUILTIN_OPENINGS) all.push_back(parse(line));
        return all;
    }();
    return openings;
}

bool read_openings(const std::string &path, std::vector<Opening> *out, std::string *error) {
    std::ifstream file(path);
    if (!file) {
        *error = "cannot read " + path;
        return false;
    }
    out->clear();
    std::string line;
    while (std::getline(file, line)) {
        const std::vector<std::string> w = words(line);
        if (w.empty() || w[0][0] == '#') continue;
        out->push_back(parse(line));
    }
    if (out->empty()) {
        *error = path + " holds no opening";
        return false;
    }
    return true;
}
