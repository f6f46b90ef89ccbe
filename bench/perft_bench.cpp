// Perft speed: the start position to depth 6 as the perft command counts it
// (depths 1 to 6 with one perft hash table) and depth 6 alone, then every
// line of deep.epd as
// the EPD test counts it (one table for the whole file, each entry of a line
// counted at its depth). Prints the counted nodes (the sum of the counts
// reported), seconds and millions of counted nodes per second, and checks
// every count against the file.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "moves/perft.h"
#include "position/position.h"

namespace {

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void report(const char *what, uint64_t nodes, double seconds) {
    std::printf("%-28s %14llu nodes %9.3f s %9.1f Mnps\n", what, static_cast<unsigned long long>(nodes), seconds,
                seconds > 0 ? nodes / seconds / 1e6 : 0.0);
}

// The expected counts of an EPD line, in the order of its D entries.
int expected_counts(const char *text, uint64_t *counts, int room) {
    int n = 0;
    for (const char *p = std::strchr(text, ';'); p && *p && n < room; ++p) {
        if (*p != 'D') continue;
        unsigned long long value = 0;
        if (std::sscanf(p, "D%*d %llu", &value) == 1) counts[n++] = value;
    }
    return n;
}

}  // namespace

int main() {
    perft_table_t table;
    if (!table.allocate()) {
        std::printf("not enough memory.\n");
        return 1;
    }
    int failures = 0;

    position_t pos;
    board_from_fen(pos, START_FEN);
    auto start = std::chrono::steady_clock::now();
    uint64_t start_nodes = 0, depth6 = 0;
    for (int depth = 1; depth <= 6; ++depth) start_nodes += depth6 = perft_count(pos, table, depth);
    const double start_seconds = seconds_since(start);
    if (depth6 != 119060324ULL) {
        std::printf("start position depth 6: %llu, expected 119060324\n", static_cast<unsigned long long>(depth6));
        ++failures;
    }
    report("start position, depths 1-6", start_nodes, start_seconds);

    // Depth 6 alone, with a fresh table.
    if (!table.allocate()) {
        std::printf("not enough memory.\n");
        return 1;
    }
    start = std::chrono::steady_clock::now();
    const uint64_t alone = perft_count(pos, table, 6);
    report("start position, depth 6 only", alone, seconds_since(start));

    const std::string path = std::string(QUOLL_BENCH_DATA) + "/deep.epd";
    std::FILE *file = std::fopen(path.c_str(), "r");
    if (file == nullptr) {
        std::printf("cannot open %s\n", path.c_str());
        return 1;
    }
    if (!table.allocate()) {
        std::printf("not enough memory.\n");
        return 1;
    }
    char line[4096];
    int number = 0;
    uint64_t epd_nodes = 0;
    double epd_seconds = 0;
    while (std::fgets(line, sizeof line, file)) {
        ++number;
        const char *semicolon = std::strchr(line, ';');
        if (semicolon == nullptr) continue;
        const std::string fen(line, static_cast<std::size_t>(semicolon - line));
        // Position 29 has the side not to move in check and is refused.
        if (!board_from_fen(pos, fen.c_str())) continue;
        uint64_t expected[64];
        const int depths = expected_counts(line, expected, 64);
        uint64_t nodes = 0;
        start = std::chrono::steady_clock::now();
        for (int depth = 1; depth <= depths; ++depth) {
            const uint64_t count = perft_count(pos, table, depth);
            nodes += count;
            if (count != expected[depth - 1]) {
                std::printf("position %d depth %d: %llu, expected %llu\n", number, depth,
                            static_cast<unsigned long long>(count), static_cast<unsigned long long>(expected[depth - 1]));
                ++failures;
            }
        }
        const double seconds = seconds_since(start);
        char what[32];
        std::snprintf(what, sizeof what, "deep.epd position %d", number);
        report(what, nodes, seconds);
        epd_nodes += nodes;
        epd_seconds += seconds;
    }
    std::fclose(file);
    report("deep.epd total", epd_nodes, epd_seconds);
    report("total", start_nodes + epd_nodes, start_seconds + epd_seconds);
    if (failures) std::printf("%d counts differ\n", failures);
    return failures ? 1 : 0;
}
