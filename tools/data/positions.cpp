/*
 * Converts a training position to and from its line of text. The parser checks the score and the
 * result before it stores anything, so a refused line leaves *out alone. The writer prints the
 * result in one of three spellings, which the parser reads back exactly.
 */
#include "data/positions.h"

#include <cstdio>
#include <cstdlib>

bool parse_training_line(const std::string &line, training_position_t *out) {
    if (line.empty() || line[0] == '#') return false;
    const std::size_t a = line.find(" | ");
    if (a == std::string::npos) return false;
    const std::size_t b = line.find(" | ", a + 3);
    if (b == std::string::npos) return false;
    const char *score_text = line.c_str() + a + 3;
    char *end = nullptr;
    const long score = std::strtol(score_text, &end, 10);
    // A space must follow the digits, so "12x" and "1.5" are refused.
    if (end == score_text || *end != ' ' || score < -32000 || score > 32000) return false;
    const char *result_text = line.c_str() + b + 3;
    const float result = std::strtof(result_text, &end);
    if (end == result_text || !(result == 0.0f || result == 0.5f || result == 1.0f)) return false;
    out->fen = line.substr(0, a);
    out->score = static_cast<int32_t>(score);
    out->result = result;
    return true;
}

std::string training_line(const training_position_t &p) {
    char tail[48];
    std::snprintf(tail, sizeof tail, " | %d | %s", static_cast<int>(p.score),
                  p.result == 1.0f ? "1" : p.result == 0.0f ? "0" : "0.5");
    return p.fen + tail;
}
