#pragma once
// Runs the real quoll program behind pipes for the end-to-end tests.
#include <string>
#include <vector>

#include "engine_pipe.h"
#include "frontend/uci.h"

class EngineProcess : public EnginePipe {
public:
    // Runs quoll, or the program given (a client that drives quoll itself).
    explicit EngineProcess(const std::vector<std::string> &args = {}, const std::string &dir = "",
                           const std::string &program = QUOLL_BINARY)
        : EnginePipe(program, args, dir) {}
};

// The engine's name and version as it says them, from the engine's own
// constants, and the line the program starts with, before anything it is asked.
inline const std::string NAME_VERSION = std::string(ENGINE_NAME) + " " + ENGINE_VERSION;
inline const std::string STARTUP_LINE = NAME_VERSION + " by " + ENGINE_AUTHOR + "\n";

// Runs the program with the given input and arguments and returns all it
// prints after its start-up line.
inline std::string run_engine(const std::string &input, const std::vector<std::string> &args = {},
                              int *exit_status = nullptr, const std::string &dir = "") {
    EngineProcess engine(args, dir);
    engine.write_all(input);
    engine.close_input();
    std::string out = engine.read_all();
    if (out.rfind(STARTUP_LINE, 0) == 0) out.erase(0, STARTUP_LINE.size());
    const int status = engine.wait_exit();
    if (exit_status) *exit_status = status;
    return out;
}
