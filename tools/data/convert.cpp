// quoll_convert: turns the text training positions (FEN | score | result, as
// quoll_datagen wrote them before its binary format) into packed records.
//
//   quoll_convert IN.txt OUT.bin [--append]
//
// The text's scores are from white's side and become the side to move's; a
// "# game" line ends a game, so the next position is marked as a game's
// first. Without --append an existing OUT is refused rather than replaced.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "args.h"
#include "data/packed_position.h"
#include "data/positions.h"

namespace {

[[noreturn]] void usage(int status) {
    std::fprintf(status == 0 ? stdout : stderr, "usage: quoll_convert IN.txt OUT.bin [--append]\n");
    std::exit(status);
}

}  // namespace

int main(int argc, char **argv) {
    std::vector<std::string> files;
    bool append = false, help = false;
    args_t args("quoll_convert");
    args.flag("-h", &help);
    args.flag("--help", &help);
    args.flag("--append", &append);
    args.words(&files);
    if (!args.parse(argc, argv)) {
        std::fprintf(stderr, "%s\n", args.error().c_str());
        usage(2);
    }
    if (help) usage(0);
    if (files.size() != 2) usage(2);

    std::ifstream in(files[0]);
    if (!in) {
        std::fprintf(stderr, "quoll_convert: cannot read %s\n", files[0].c_str());
        return 1;
    }
    if (!append && packed_file_records(files[1]) >= 0) {
        std::fprintf(stderr, "quoll_convert: %s exists (--append adds to it)\n", files[1].c_str());
        return 1;
    }
    FILE *out = std::fopen(files[1].c_str(), "ab");
    if (!out) {
        std::fprintf(stderr, "quoll_convert: cannot write %s\n", files[1].c_str());
        return 1;
    }

    std::string line;
    training_position_t t;
    uint64_t written = 0, refused = 0, line_number = 0;
    bool game_start = true;
    while (std::getline(in, line)) {
        ++line_number;
        if (line.rfind("# game", 0) == 0) {
            game_start = true;
            continue;
        }
        if (!parse_training_line(line, &t)) continue;
        const bool black = t.fen.find(" b ") != std::string::npos;
        packed_position_t p;
        if (!pack_fen(t.fen, black ? -t.score : t.score, t.result, game_start ? PACKED_GAME_START : 0, &p)) {
            if (refused++ < 5) std::fprintf(stderr, "quoll_convert: line %llu: a FEN the engine refuses\n",
                                            static_cast<unsigned long long>(line_number));
            continue;
        }
        game_start = false;
        if (!write_packed(out, &p, 1)) break;
        ++written;
    }
    const bool ok = std::fclose(out) == 0 && !in.bad();
    if (!ok) {
        std::fprintf(stderr, "quoll_convert: cannot write %s\n", files[1].c_str());
        return 1;
    }
    std::fprintf(stderr, "%llu positions written, %llu refused\n", static_cast<unsigned long long>(written),
                 static_cast<unsigned long long>(refused));
    return 0;
}
