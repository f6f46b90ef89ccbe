#pragma once
// Static exchange evaluation of a capture, aware of pins and discovered checks.
#include <cstdint>

// The material outcome of the capture for the moving side, or -30000 when
// the capture is illegal (a pinned capturer, a king taking a defended
// piece). Non-captures, promotions and en-passant captures return score.
int see(uint32_t move, int score);
