/*
 * Formats a printf-style message into a fixed buffer and writes it to stdout as one line, the two
 * public functions differing only in whether the console gets it too.
 */
#include "support/message.h"

#include <cstdarg>
#include <cstdio>
#include <string>

namespace {

void print_message(protocol_t protocol, bool console_too, const char *format, va_list args) {
    if (protocol != protocol_t::uci && !console_too) return;
    char text[4096];
    // Text beyond 4095 characters is cut; the newline is added afterwards, so a cut message still
    // ends its line.
    std::vsnprintf(text, sizeof text, format, args);
    const std::string line = std::string(protocol == protocol_t::uci ? "info string " : "") + text + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
}

}  // namespace

void report_info_string(protocol_t protocol, const char *format, ...) {
    va_list args;
    va_start(args, format);
    print_message(protocol, false, format, args);
    va_end(args);
}

void report_message(protocol_t protocol, const char *format, ...) {
    va_list args;
    va_start(args, format);
    print_message(protocol, true, format, args);
    va_end(args);
}
