// The engine as tools/fuzz.sh fuzzes it: the program itself (its main is
// compiled in as quoll_main) with every console search held to a few
// thousand nodes, so that a fuzzed session ends quickly. UCI searches need
// no cap: the input is a file, and the first checkup of a search reads it
// to its end, where the program ends.
#include "frontend/options.h"

// src/frontend/main.cpp, compiled with main renamed.
int quoll_main(int argc, char **argv);

namespace {

// The console sets no node limit of its own and keeps this one; a UCI go
// line replaces it with its own.
constexpr uint64_t CONSOLE_SEARCH_NODES = 3000;

}  // namespace

int main(int argc, char **argv) {
    opt->max_nodes = CONSOLE_SEARCH_NODES;
    return quoll_main(argc, argv);
}
