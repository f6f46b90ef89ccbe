#pragma once
// The whole program: the start-up line, the engine set up, "quoll bench"
// for scripts, the arguments as console lines, then the console (which a
// UCI conversation may take over) until quit or the end of input.
#include <cstdint>

// Runs the program and returns its exit status. A console node limit above
// 0 holds every console search to that many nodes (for the fuzzer, whose
// sessions must end quickly).
int run_program(int argc, char **argv, uint64_t console_node_limit = 0);
