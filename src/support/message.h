#pragma once
// The protocol the engine speaks, and messages to the user in its form.
// Every message is written whole, with one call, so that lines of other
// threads never break into it.
#include <cstdint>

enum class protocol_t : int32_t { console = 0, uci = 1 };

// A message to the user: an "info string" line in UCI, nothing on the console.
void report_info_string(protocol_t protocol, const char *format, ...) __attribute__((format(printf, 2, 3)));

// A message for both: an "info string" line in UCI, the line alone on the console.
void report_message(protocol_t protocol, const char *format, ...) __attribute__((format(printf, 2, 3)));
