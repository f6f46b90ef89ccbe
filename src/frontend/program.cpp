#include "frontend/program.h"

#include <cstdio>
#include <string>

#include "frontend/console.h"
#include "frontend/engine.h"
#include "frontend/uci.h"
#include "support/text.h"

int run_program(int argc, char **argv, uint64_t console_node_limit) {
    // Unbuffered: every answer reaches the interface at once, each line in
    // one piece.
    std::setvbuf(stdout, nullptr, _IONBF, 0);

    // Some interfaces wait for a first line before they send uci; the others
    // pass over it.
    std::printf("%s %s by %s\n", ENGINE_NAME, ENGINE_VERSION, ENGINE_AUTHOR);

    engine_t engine;
    if (!engine_init(engine)) return 1;
    console_t console;
    console.limits.max_nodes = console_node_limit;

    // "quoll bench [depth]" runs the benchmark and ends, for scripts.
    if (argc > 1 && first_word_is(argv[1], "bench")) {
        const std::string line = std::string(argv[1]) + (argc > 2 ? std::string(" ") + argv[2] : "");
        console_command(engine, console, line.c_str());
        return 0;
    }

    // Standard input is read from here on, while the arguments are served.
    engine.input.start();

    // Each argument is a console line given before the first input line.
    for (int i = 1; i < argc; ++i)
        if (argv[i][0] != '\0' && console_command(engine, console, argv[i]) == command_result_t::quit) return 0;

    console_loop(engine, console);
    return 0;
}
