/*
 * Runs a fixed list of FEN strings through the iterative search on a worker supplied by the caller
 * and adds up nodes and elapsed time. The worker is first bound to a table, control, limits and
 * options; each position is then loaded into its pos, leftovers of the previous search are wiped,
 * the control is restarted and the search runs. The bindings are dropped at the end, so the worker
 * must be bound again before another search.
 */
#include "search/bench.h"

#include <cstring>

#include "position/position.h"
#include "search/searchinfo.h"
#include "search/think.h"
#include "search/tt.h"
#include "search/worker.h"
#include "support/clock.h"
#include "support/text.h"

// Openings, middle games and endgames, tactical and quiet.
const char *const bench_positions[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
    "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
    "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3",
    "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4",
    "rnbqkb1r/pp2pppp/3p1n2/8/3NP3/8/PPP2PPP/RNBQKB1R w KQkq - 1 5",
    "rnbqkb1r/ppp1pppp/5n2/3p4/2PP4/8/PP2PPPP/RNBQKBNR w KQkq - 1 3",
    "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N2N2/PP2BPPP/R1BQ1RK1 w - - 0 9",
    "r2q1rk1/pp1bbppp/2n1pn2/3p4/3P4/2NBPN2/PP3PPP/R1BQ1RK1 w - - 4 10",
    "r1b2rk1/2q1bppp/p2ppn2/1p6/3NP3/1BN1B3/PPP1QPPP/R4RK1 w - - 0 12",
    "4rrk1/pp1n3p/3q2pQ/2p1pb2/2PP4/2P3N1/P2B2PP/4RRK1 b - - 7 19",
    "r3r1k1/2p2ppp/p1p1bn2/8/1q2P3/2NPQN2/PPP3PP/R4RK1 b - - 2 15",
    "r1bbk1nr/pp3p1p/2n5/1N4p1/2Np1B2/8/PPP2PPP/2KR1B1R w kq - 0 13",
    "r1bq1rk1/ppp1nppp/4n3/3p3Q/3P4/1BP1B3/PP1N2PP/R4RK1 w - - 1 16",
    "4r1k1/r1q2ppp/ppp2n2/4P3/5Rb1/1N1BQ3/PPP3PP/R5K1 w - - 1 17",
    "2rqkb1r/ppp2p2/2npb1p1/1N1Nn2p/2P1PP2/8/PP2B1PP/R1BQK2R b KQ - 0 11",
    "r1bq1r1k/b1p1npp1/p2p3p/1p6/3PP3/1B2NN2/PP3PPP/R2Q1RK1 w - - 1 16",
    "3r1rk1/p5pp/bpp1pp2/8/q1PP1P2/b3P3/P2NQRPP/1R2B1K1 b - - 6 22",
    "r1q2rk1/2p1bppp/2Pp4/p6b/Q1PNp3/4B3/PP1R1PPP/2K4R w - - 2 18",
    "4k2r/1pb2ppp/1p2p3/1R1p4/3P4/2r1PN2/P4PPP/1R4K1 b - - 3 22",
    "3q2k1/pb3p1p/4pbp1/2r5/PpN2N2/1P2P2P/5PP1/Q2R2K1 b - - 4 26",
    "2r3k1/5pp1/p3p2p/1p1r4/3P4/P3RP2/1P4PP/2R3K1 w - - 0 28",
    "6k1/6p1/6Pp/ppp5/3pn2P/1P3K2/1PP2P2/3N4 b - - 0 1",
    "3b4/5kp1/1p1p1p1p/pP1PpP1P/P1P1P3/3KN3/8/8 w - - 0 1",
    "2K5/p7/7P/5pR1/8/5k2/r7/8 w - - 0 1",
    "8/6pk/1p6/8/PP3p1p/5P2/4KP1q/3Q4 w - - 0 1",
    "7k/3p2pp/4q3/8/4Q3/5Kp1/P6b/8 w - - 0 1",
    "8/2p5/8/2kPKp1p/2p4P/2P5/3P4/8 w - - 0 1",
    "8/1p3pp1/7p/5P1P/2k3P1/8/2K2P2/8 w - - 0 1",
    "8/pp2r1k1/2p1p3/3pP2p/1P1P1P1P/P5KR/8/8 w - - 0 1",
    "8/3p4/p1bk3p/Pp6/1Kp1PpPp/2P2P1P/2P5/5B2 b - - 0 1",
    "5k2/7R/4P2p/5K2/p1r2P1p/8/8/8 b - - 0 1",
    "6k1/6p1/P6p/r1N5/5p2/7P/1b3PP1/4R1K1 w - - 0 1",
    "1r3k2/4q3/2Pp3b/3Bp3/2Q2p2/1p1P2P1/1P2KP2/3N4 w - - 0 1",
    "6k1/4pp1p/3p2p1/P1pPb3/R7/1r2P1PP/3B1P2/6K1 w - - 0 1",
    "8/3p3B/5p2/5P2/p7/PP5b/k7/6K1 w - - 0 1",
    "8/8/8/8/5kp1/P7/8/1K1N4 w - - 0 1",
    "8/8/8/5N2/8/p7/8/2NK3k w - - 0 1",
    "8/3k4/8/8/8/4B3/4KB2/2B5 w - - 0 1",
};
// Taken from the array's size, so an added position is counted without further edits, though it
// also changes the node total. The sizeof works only here, because the header declares the array
// without a bound. That extern declaration also gives both constants external linkage, which a
// const at namespace scope would otherwise lack.
const int bench_position_count = sizeof(bench_positions) / sizeof(bench_positions[0]);

bench_result_t bench_run(search_worker_t &w, transposition_table_t &tt, const search_options_t &options, int depth) {
    search_limits_t limits;
    limits.max_depth = depth;
    limits.infinite = true;
    // Works on a copy, so clearing the reporter leaves the caller's options untouched.
    search_options_t quiet = options;
    quiet.reporter = nullptr;
    search_control_t control;
    worker_bind(w, &tt, &control, &limits, &quiet);

    // The time may stay 0 when the searches are very short, so a caller computing speed must guard
    // the division: 500000 nodes in 250 ms is 500000 * 1000 / 250 = 2000000 per second.
    bench_result_t result{0, 0};
    for (int i = 0; i < bench_position_count; ++i) {
        // A refused FEN adds nothing to either total and leaves the previous position in the
        // worker.
        if (!board_from_fen(w.pos, bench_positions[i])) continue;
        // Entries left by an earlier position, or by an earlier run, could change how many nodes
        // this search visits.
        tt.clear();
        w.si.clear();
        control.start(limits);
        // Only the searches are timed, not the clearing of the table.
        const int32_t start = time_ms();
        result.nodes += think_iterations(w, depth);
        result.ms += elapsed_ms(start);
    }
    // Limits, control and the quiet options are locals of this function, so the worker must not
    // keep pointers to them after the return.
    worker_bind(w, nullptr, nullptr, nullptr, nullptr);
    return result;
}
