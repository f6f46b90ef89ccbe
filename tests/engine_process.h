#pragma once
// Runs the real quoll program behind pipes for the end-to-end tests.
#include <string>
#include <vector>

#include "engine_pipe.h"

class EngineProcess : public EnginePipe {
public:
    // Runs quoll, or the program given (a client that drives quoll itself).
    explicit EngineProcess(const std::vector<std::string> &args = {}, const std::string &dir = "",
                           const std::string &program = QUOLL_BINARY)
        : EnginePipe(program, args, dir) {}
};

// Runs the program with the given input and arguments and returns all it prints.
inline std::string run_engine(const std::string &input, const std::vector<std::string> &args = {},
                              int *exit_status = nullptr, const std::string &dir = "") {
    EngineProcess engine(args, dir);
    engine.write_all(input);
    engine.close_input();
    std::string out = engine.read_all();
    const int status = engine.wait_exit();
    if (exit_status) *exit_status = status;
    return out;
}
