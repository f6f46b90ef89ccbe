#pragma once
// The quiescence search: stand pat on the static evaluation or improve it
// with captures and promotions; all evasions when in check.

struct search_worker_t;

int qsearch(search_worker_t &w, int alpha, int beta);
