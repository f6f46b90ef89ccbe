#include "frontend/js_input.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>

namespace {

// The queue and its wake-ups are Module.quollInput, set up by
// web/engine/pre.js. The length in bytes (UTF-8) of the next line, -1 when
// none waits.
EM_JS(int, js_next_line_bytes, (), {
    const input = Module.quollInput;
    return input.lines.length === 0 ? -1 : lengthBytesUTF8(input.lines[0]);
});

// Takes the next line out of the queue into buffer, size bytes with its
// terminating zero.
EM_JS(void, js_take_line_into, (char *buffer, int size), {
    stringToUTF8(Module.quollInput.lines.shift(), buffer, size);
});

EM_JS(int, js_ended, (), { return Module.quollInput.ended && Module.quollInput.lines.length === 0 ? 1 : 0; });

EM_ASYNC_JS(void, js_wait, (), { await Module.quollInput.waitForInput(); });

EM_ASYNC_JS(void, js_turn, (), { await Module.quollInput.turn(); });

}  // namespace

bool js_take_line(std::string &line) {
    const int bytes = js_next_line_bytes();
    if (bytes < 0) return false;
    // The string's own terminator takes the zero written after the line.
    line.resize(static_cast<std::size_t>(bytes));
    js_take_line_into(line.data(), bytes + 1);
    return true;
}

bool js_input_ended() { return js_ended() != 0; }

void js_wait_for_input() { js_wait(); }

void js_yield() { js_turn(); }
#endif
