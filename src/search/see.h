#pragma once
// Static exchange evaluation of a capture, aware of pins and discovered checks.
#include <cstdint>

struct position_t;

// The material outcome of the capture of pos for the moving side, or -30000
// when the capture is illegal (a pinned capturer, a king taking a defended
// piece). Non-captures, promotions and en-passant captures return score.
int see(const position_t &pos, uint32_t move, int score);

