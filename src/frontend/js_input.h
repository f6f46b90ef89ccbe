#pragma once
// The input of the WebAssembly build, which has no thread to read standard
// input with: the JavaScript that runs the engine (web/engine/) keeps the
// lines it is sent in a queue, and the engine takes them from there, between
// its own steps. Waiting sets the engine's stack aside (Asyncify) and lets
// the JavaScript event loop run meanwhile. Only the WebAssembly build has it.
#ifdef __EMSCRIPTEN__
#include <string>

// The next line waiting in the queue, without its line end; false when none waits.
bool js_take_line(std::string &line);

// Whether the host has said its input has ended (and no line is left to take).
bool js_input_ended();

// Waits until a line, or the end of the input, is in the queue.
void js_wait_for_input();

// Lets the event loop run once, so that the lines sent meanwhile reach the queue.
void js_yield();
#endif
