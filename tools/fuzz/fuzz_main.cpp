// The engine as tools/fuzz/fuzz.sh fuzzes it: the program itself with every
// console search held to a few thousand nodes, so that a fuzzed session ends
// quickly. UCI searches need no cap: the input is a file, and the program
// ends at its end.
#include "frontend/program.h"

int main(int argc, char **argv) {
    constexpr uint64_t CONSOLE_SEARCH_NODES = 3000;
    return run_program(argc, argv, CONSOLE_SEARCH_NODES);
}
