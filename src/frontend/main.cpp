// Quoll: a console and UCI chess engine.
#include "frontend/program.h"

int main(int argc, char **argv) { return run_program(argc, argv); }
