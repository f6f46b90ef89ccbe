// Quoll: a console and UCI chess engine.
#include <cstdlib>

#include "frontend/program.h"

int main(int argc, char **argv) {
    const int status = run_program(argc, argv);
#ifdef __EMSCRIPTEN__
    // Once the WebAssembly engine has waited for input, main no longer
    // returns to the runtime that started it: the exit ends it.
    std::exit(status);
#endif
    return status;
}
