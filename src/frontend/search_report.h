#pragma once
// Everything the engine prints while it thinks and when it answers, in the
// form of the protocol it speaks: info lines and bestmove for UCI, the
// iteration lines, the move and the notes of the console. The search hands
// its events to the reporter; every line is written whole, so that lines
// of other threads never break into it.
#include <cstdint>

#include "search/report.h"
#include "support/message.h"

struct position_t;

// How a search is shown.
struct report_style_t {
    protocol_t protocol = protocol_t::console;
    bool show_wdl = false;     // "UCI_ShowWDL": score lines carry the win/draw/loss chances
    bool chess960 = false;     // "UCI_Chess960": castling written as the king taking its rook
    bool keep_answer = false;  // console hint and analysis: the answer is returned, not announced
    int32_t engine_side = 0;   // console: the colour the engine moves for; scores are shown for White
};

class search_report_t final : public search_reporter_t {
public:
    explicit search_report_t(const report_style_t &style) : style_(style) {}

    // UCI: every line of a single-line search; the console: the lines that
    // do not fail low (with several lines, each new best too).
    void on_new_best(const search_progress_t &at, int depth, int score, bound_t bound, const uint32_t *pv,
                     int length, bool several_lines) override;
    // UCI only, numbered from 1.
    void on_lines(const search_progress_t &at, int depth, const root_line_t *lines, int count) override;
    // UCI only, once the search has run three seconds; with every seventh, the statistics.
    void on_currmove(const search_progress_t &at, uint32_t move, int number) override;
    void on_info(const char *text) override;

    // The answer: UCI "bestmove" with a ponder move when there is one (0 for
    // none); best 0 means no legal move, answered with the null move. pos
    // is the root.
    void uci_answer(const position_t &pos, uint32_t best, uint32_t ponder) const;
    // The console's move line for a move just made on pos, with its
    // algebraic notation, or checkmate or stalemate for best 0 at the root
    // pos; nothing for a search that keeps its answer.
    void console_answer(position_t &pos, uint32_t best) const;
    // Console only: the speed line of a finished search and the mate note
    // of its score (none for a search that keeps its answer).
    void console_speed(uint64_t nodes, int32_t ms) const;
    void console_mate_note(int score) const;

    const report_style_t &style() const { return style_; }

private:
    report_style_t style_;
};
