#include "frontend/program.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "frontend/console.h"
#include "frontend/engine.h"
#include "frontend/uci.h"
#include "support/text.h"

namespace {

void print_usage() {
    std::printf(
        "Usage: quoll [LINE...]\n"
        "       quoll bench [depth]\n"
        "       quoll --help | -h | --version\n"
        "\n"
        "%s %s by %s is a chess engine. It starts in console mode, where you\n"
        "type moves (e4, Nf3, e7e8q) and commands one a line; each LINE given here is\n"
        "handled as such a line first (quoll \"sd 6\" e4). The command uci, or an\n"
        "interface that begins talking UCI (isready, position, ...), switches to the\n"
        "Universal Chess Interface, for chess GUIs and match managers.\n"
        "\n"
        "Main commands: help (all of them), new, go, undo, hint, analyze, board,\n"
        "setboard <fen>, sd <depth>, st <seconds>, level <moves> <minutes> [<inc>],\n"
        "moves, savepgn <file>, loadpgn <file>, uci, quit.\n"
        "\n"
        "README.md at the top of the source tree describes the engine in full.\n",
        ENGINE_NAME, ENGINE_VERSION, ENGINE_AUTHOR);
}

}  // namespace

int run_program(int argc, char **argv, uint64_t console_node_limit) {
    // Words of the command line that are no console lines.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            print_usage();
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("%s %s\n", ENGINE_NAME, ENGINE_VERSION);
            return 0;
        }
    }

    // Unbuffered: every answer reaches the interface at once, each line in
    // one piece.
    std::setvbuf(stdout, nullptr, _IONBF, 0);

    // Some interfaces wait for a first line before they send uci; the others
    // pass over it.
    std::printf("%s %s by %s\n", ENGINE_NAME, ENGINE_VERSION, ENGINE_AUTHOR);

    engine_t engine;
    engine_init(engine);
    console_t console;
    console.limits.max_nodes = console_node_limit;
    console_new_game(console, engine.game);

    // "quoll bench [depth]" runs the benchmark and ends, for scripts.
    if (argc > 1 && first_word_is(argv[1], "bench")) {
        const std::string line = std::string(argv[1]) + (argc > 2 ? std::string(" ") + argv[2] : "");
        console_command(engine, console, line.c_str());
        return 0;
    }

    // Standard input is read from here on, while the arguments are served.
    engine.input.start();

    // Each argument is a console line given before the first input line:
    // a command, or a move played and answered.
    for (int i = 1; i < argc; ++i)
        if (argv[i][0] != '\0' && console_line(engine, console, argv[i]) == command_result_t::quit) return 0;

    console_loop(engine, console);
    return 0;
}
