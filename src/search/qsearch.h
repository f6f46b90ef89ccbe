#pragma once
// The quiescence search: stand pat on the static evaluation or improve it
// with captures and promotions; all evasions when in check.

int qsearch(int alpha, int beta);
