#pragma once
// The match tool's built-in openings and the reading of an openings file.
#include <string>
#include <vector>

using Opening = std::vector<std::string>;

// About fifty short, well-known and roughly balanced openings of 4 to 8
// plies in coordinate notation, from all the main first moves.
const std::vector<Opening> &builtin_openings();

// Reads one opening a line, as coordinate moves separated by blanks; blank
// lines and lines starting with '#' are skipped. False, saying why in
// error, when the file cannot be read or holds no opening.
bool read_openings(const std::string &path, std::vector<Opening> *out, std::string *error);
