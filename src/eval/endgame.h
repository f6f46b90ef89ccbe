#pragma once
// The evaluation for positions with little material left.

int evaluate_endgame();
