#include "frontend/js_input.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>

namespace {

constexpr int LINE_BYTES = 1 << 16;

// The queue and its wake-ups are Module.quollInput, set up by
// web/engine/pre.js. -1: no line waits; otherwise the line's length in bytes
// (cut at size - 1), written to buffer with its terminating zero.
EM_JS(int, js_take_line_into, (char *buffer, int size), {
    const input = Module.quollInput;
    if (input.lines.length === 0) return -1;
    const line = input.lines.shift();
    return stringToUTF8(line, buffer, size);
});

EM_JS(int, js_ended, (), { return Module.quollInput.ended && Module.quollInput.lines.length === 0 ? 1 : 0; });

EM_ASYNC_JS(void, js_wait, (), { await Module.quollInput.waitForInput(); });

EM_ASYNC_JS(void, js_turn, (), { await Module.quollInput.turn(); });

}  // namespace

bool js_take_line(std::string &line) {
    static char buffer[LINE_BYTES];
    const int length = js_take_line_into(buffer, LINE_BYTES);
    if (length < 0) return false;
    line.assign(buffer, static_cast<std::size_t>(length));
    return true;
}

bool js_input_ended() { return js_ended() != 0; }

void js_wait_for_input() { js_wait(); }

void js_yield() { js_turn(); }
#endif
