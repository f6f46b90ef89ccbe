#pragma once
// While a search runs on the front end's own thread, its main worker looks
// at standard input through here at every look at the clock, so that an
// interface can stop it, turn a ponder search into a normal one and ask
// whether it is alive.
#include "frontend/input.h"
#include "search/limits.h"
#include "search/worker.h"

// What the look acts on.
struct poll_context_t {
    search_control_t *control;
    input_t *input;
    protocol_t protocol;
    bool reset_timer;        // "Reset Timer On Ponderhit"
    bool stop_on_input;      // a console game search: a typed line or the end of input stops it
    bool quit = false;       // quit, or an end of input that leaves nothing to answer: no answer, the program ends
};

// The control's serve_input. Without wait: reads every line already waiting
// and acts on it: in UCI mode quit, stop, isready and ponderhit are served
// and every other line is kept for the UCI loop; console lines typed during
// a search are kept for the console, and stop the console's game search (as
// the end of input does). Reads nothing once the search is stopped. With
// wait: a go infinite or go ponder search that has ended waits, serving
// lines so, until stop or ponderhit releases its answer.
void serve_input(void *context, bool wait);
