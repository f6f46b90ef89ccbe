// Quoll: a console and UCI chess engine.
#include <cstdio>
#include <cstring>
#include <string>

#include <unistd.h>

#include "book/book.h"
#include "eval/pawns.h"
#include "frontend/console.h"
#include "frontend/options.h"
#include "frontend/poll.h"
#include "frontend/uci.h"
#include "position/board.h"
#include "search/searchinfo.h"
#include "search/strength.h"
#include "search/tt.h"
#include "support/text.h"

int main(int argc, char **argv) {
    // Unbuffered both ways: every answer reaches the interface at once, and
    // the input poll sees exactly what has not been read yet.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    std::setvbuf(stdin, nullptr, _IONBF, 0);

    // Some interfaces wait for a first line before they send uci; the others
    // pass over it.
    std::printf("%s %s by %s\n", ENGINE_NAME, ENGINE_VERSION, ENGINE_AUTHOR);

    if (!board_from_fen(START_FEN)) std::printf("Illegal position (FEN) !\n");
    tt_init(32);
    if (!pawn_table_init()) {
        std::printf("not enough memory.\n");
        return 1;
    }
    options_init();
    std::memset(&si_, 0, sizeof(si_));
    book_open();
    // Each game at a limited strength picks differently.
    strength_seed(static_cast<uint64_t>(static_cast<uint32_t>(time_ms())) ^ static_cast<uint64_t>(getpid()) << 32);

    // "quoll bench [depth]" runs the benchmark and ends, for scripts.
    if (argc > 1 && first_word_is(argv[1], "bench")) {
        const std::string line = std::string(argv[1]) + (argc > 2 ? std::string(" ") + argv[2] : "");
        parse_input(line.c_str());
        uci_exit();
    }

    // Each argument is a console line given before the first input line.
    for (int i = 1; i < argc; ++i)
        if (argv[i][0] != '\0') parse_input(argv[i]);

    console_loop();
}
