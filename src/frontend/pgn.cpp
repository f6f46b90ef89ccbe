/*
 * Turns a game record into PGN text and PGN text back into a game record. Writing puts the tags
 * first, then splits the move text of the record into words and wraps them into lines. Reading
 * sends one cursor through the text, first for the tags and then for the moves, so the tags must
 * be used up before the first word is asked for. Each word is resolved against a position that is
 * played forward move by move, since algebraic notation has meaning only in the position it was
 * written for. The caller's record and players are assigned only once the whole game has been
 * read.
 */
#include "frontend/pgn.h"

#include <cctype>
#include <ctime>

#include "frontend/game_result.h"
#include "moves/evasion.h"
#include "moves/makemove.h"
#include "moves/move.h"
#include "moves/san.h"

namespace {

// Counts the characters before the newline. A single word longer than this is not broken but gets
// a line of its own.
constexpr std::size_t LINE_WIDTH = 79;

// A tag value with its quotes and backslashes escaped.
std::string quoted(const std::string &value) {
    // The value a"b becomes "a\"b"; next_tag takes the backslashes out again when reading.
    std::string out = "\"";
    for (const char c : value) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

std::string tag(const char *name, const std::string &value) { return "[" + std::string(name) + " " + quoted(value) + "]\n"; }

std::string today() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // The question marks are PGN's form for an unknown date and remain if the local time cannot be
    // had.
    char date[16] = "????.??.??";
    if (localtime_r(&now, &local) != nullptr) std::strftime(date, sizeof date, "%Y.%m.%d", &local);
    return date;
}

// The movetext words, wrapped at LINE_WIDTH.
void add_wrapped(std::string &out, std::size_t &column, const std::string &word) {
    // The 1 is the space before the word. At column 75, Nf3 fits, as 75 + 1 + 3 = 79, while Nf3+
    // would make 80 and starts a new line. Column 0 means an empty line, which takes neither a
    // break nor a space.
    if (column > 0 && column + 1 + word.size() > LINE_WIDTH) {
        out += '\n';
        column = 0;
    } else if (column > 0) {
        out += ' ';
        ++column;
    }
    out += word;
    column += word.size();
}

// The reader of a PGN text: one token after another, comments skipped.
class pgn_reader_t {
public:
    // Only a reference is kept, so the text must outlive the reader.
    explicit pgn_reader_t(const std::string &text) : text_(text) {}

    // The tags before the movetext, name and value; false at the first
    // thing that is not a tag.
    bool next_tag(std::string &name, std::string &value) {
        skip_blanks_and_comments();
        if (at_ >= text_.size() || text_[at_] != '[') return false;
        ++at_;
        // The caller passes the same two strings for every tag, so what the last one left must go.
        name.clear();
        value.clear();
        while (at_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[at_]))) ++at_;
        while (at_ < text_.size() && (std::isalnum(static_cast<unsigned char>(text_[at_])) || text_[at_] == '_'))
            name += text_[at_++];
        while (at_ < text_.size() && text_[at_] != '"' && text_[at_] != ']') ++at_;
        // A tag without a quoted value still counts as a tag and yields an empty value.
        if (at_ < text_.size() && text_[at_] == '"') {
            for (++at_; at_ < text_.size() && text_[at_] != '"'; ++at_) {
                // Steps over the backslash so that the character after it is taken as it is; an
                // escaped quote therefore does not end the value.
                if (text_[at_] == '\\' && at_ + 1 < text_.size()) ++at_;
                value += text_[at_];
            }
        }
        while (at_ < text_.size() && text_[at_] != ']' && text_[at_] != '\n') ++at_;
        // The search for the bracket also stops at a newline, so a tag that lacks its bracket does
        // not swallow the next line.
        if (at_ < text_.size() && text_[at_] == ']') ++at_;
        return true;
    }

    // The next word of the movetext, with move numbers, glyphs and
    // variations left out; "" at the end of the game (a tag of the next
    // one, or the end of the text).
    std::string next_word() {
        for (;;) {
            skip_blanks_and_comments();
            // The bracket is not consumed, so further calls keep returning "" and never run into
            // the next game.
            if (at_ >= text_.size() || text_[at_] == '[') return "";
            const char c = text_[at_];
            if (c == '(') {
                skip_variation();
                continue;
            }
            std::string word;
            // Brackets and semicolons end a word as blanks do, so e4{good} gives e4 and leaves the
            // comment for the next turn of the loop.
            while (at_ < text_.size() && !std::isspace(static_cast<unsigned char>(text_[at_])) &&
                   std::string("{}()[];").find(text_[at_]) == std::string::npos)
                word += text_[at_++];
            // The openers were dealt with above, so only a closing bracket can leave the word
            // empty. Without a step past it the loop would stay at the same place for ever.
            if (word.empty()) {
                ++at_;  // a stray closing bracket
                continue;
            }
            if (word[0] == '$') continue;  // a numeric annotation glyph
            // A move number, alone ("12." "12...") or before its move ("12.e4").
            std::size_t digits = 0;
            while (digits < word.size() && std::isdigit(static_cast<unsigned char>(word[digits]))) ++digits;
            // The dot is required so that results such as 1-0 and 1/2-1/2, which also begin with a
            // digit, come through whole. For 12.e4, digits is 2 and rest becomes 3, which leaves
            // e4; for 12... nothing is left and the next word is read.
            if (digits > 0 && digits < word.size() && word[digits] == '.') {
                std::size_t rest = digits;
                while (rest < word.size() && word[rest] == '.') ++rest;
                word.erase(0, rest);
                if (word.empty()) continue;
            }
            return word;
        }
    }

private:
    // Brace comments do not nest: the first closing brace ends one, and without any the rest of
    // the text is skipped. A percent sign hides its line only when it is the first character of
    // that line.
    void skip_blanks_and_comments() {
        while (at_ < text_.size()) {
            const char c = text_[at_];
            if (std::isspace(static_cast<unsigned char>(c))) {
                ++at_;
            } else if (c == '{') {
                const std::size_t end = text_.find('}', at_);
                at_ = end == std::string::npos ? text_.size() : end + 1;
            } else if (c == ';' || (c == '%' && (at_ == 0 || text_[at_ - 1] == '\n'))) {
                const std::size_t end = text_.find('\n', at_);
                at_ = end == std::string::npos ? text_.size() : end + 1;
            } else {
                return;
            }
        }
    }

    // Must be called with the cursor on the opening bracket, which brings depth to 1. In (a (b) c)
    // the depth goes 1, 2, 1, 0 and the cursor ends just past the last bracket.
    void skip_variation() {
        int depth = 0;
        while (at_ < text_.size()) {
            const char c = text_[at_];
            // A comment inside a variation may contain brackets of its own, which must not change
            // the depth.
            if (c == '{') {
                skip_blanks_and_comments();
                continue;
            }
            ++at_;
            if (c == '(') ++depth;
            else if (c == ')' && --depth == 0) return;
        }
    }

    const std::string &text_;
    std::size_t at_ = 0;
};

// The star counts as well: it ends the movetext although it names no winner.
bool is_result_word(const std::string &word) {
    return word == "1-0" || word == "0-1" || word == "1/2-1/2" || word == "*";
}

// The move a PGN word names in pos, in algebraic notation or else in
// coordinates; 0 with the reason when none.
uint32_t word_move(position_t &pos, const std::string &word, const char **reason) {
    uint32_t move = 0;
    // Only a word that is not algebraic notation at all goes on to the coordinate reading; an
    // ambiguous or illegal one is refused here. The reason is set only when 0 is returned.
    switch (san_to_move(pos, word.c_str(), &move)) {
        case san_status::found: return move;
        case san_status::ambiguous: *reason = "is ambiguous"; return 0;
        case san_status::no_such_move: *reason = "is not a legal move"; return 0;
        case san_status::not_san: break;
    }
    move_t typed;
    if (parse_move(pos, word.c_str(), &typed)) {
        // Legality is tried on a copy so that pos stays as it was; pgn_read plays the move itself
        // afterwards.
        position_t copy = pos;
        if (make_if_legal(copy, move_word(typed))) return move_word(typed);
        *reason = "is not a legal move";
        return 0;
    }
    *reason = "is not a move";
    return 0;
}

}  // namespace

std::string pgn_text(const game_record_t &record, const pgn_players_t &players) {
    const std::string result = result_token(record.result);
    std::string out = tag("Event", "Quoll console game") + tag("Site", "?") + tag("Date", today()) + tag("Round", "-") +
                      tag("White", players.white) + tag("Black", players.black) + tag("Result", result);
    position_t start = record.start;
    char fen[128];
    board_to_fen(start, fen);
    // The start is compared as FEN text. By the PGN standard a FEN tag goes together with SetUp
    // "1".
    if (std::string(fen) != START_FEN) out += tag("SetUp", "1") + tag("FEN", fen);
    out += '\n';

    const std::string moves = record_san(record);
    std::size_t column = 0;
    std::size_t from = 0;
    // From "1. e4 e5" the words passed on are "1. e4" and "e5". The moves must be parted by single
    // spaces, since word.back() needs a word that is not empty.
    while (from < moves.size()) {
        std::size_t end = moves.find(' ', from);
        if (end == std::string::npos) end = moves.size();
        std::string word = moves.substr(from, end - from);
        // A move number and its move stay on one line.
        if (word.back() == '.' && end < moves.size()) {
            const std::size_t next = moves.find(' ', end + 1);
            const std::size_t stop = next == std::string::npos ? moves.size() : next;
            word += moves.substr(end, stop - end);
            end = stop;
        }
        add_wrapped(out, column, word);
        from = end + 1;
    }
    // The reason in braces is passed on as one word, spaces included, so it is never broken inside
    // and moves to a new line as a whole.
    const std::size_t brace = record.result.find('{');
    if (brace != std::string::npos) add_wrapped(out, column, record.result.substr(brace));
    add_wrapped(out, column, result);
    return out + "\n\n";
}

bool pgn_read(const std::string &text, game_record_t &record, pgn_players_t &players, std::string &error) {
    pgn_reader_t reader(text);
    // Without a FEN tag the standard start stays in place. If a tag is repeated, the last value
    // counts.
    std::string name, value, fen = START_FEN, result_tag;
    pgn_players_t named;
    bool any_tag = false;
    while (reader.next_tag(name, value)) {
        any_tag = true;
        if (name == "FEN") fen = value;
        else if (name == "Result") result_tag = value;
        else if (name == "White") named.white = value;
        else if (name == "Black") named.black = value;
    }
    game_record_t game;
    if (!board_from_fen(game.start, fen.c_str())) {
        error = "its FEN tag is no position the engine can play: " + fen;
        return false;
    }
    // The moves are played on a copy, as game.start has to remain the position the game began
    // from.
    position_t pos = game.start;
    std::string result_word;
    bool any_move = false;
    for (std::string word = reader.next_word(); !word.empty(); word = reader.next_word()) {
        if (is_result_word(word)) {
            result_word = word;
            break;
        }
        const char *reason = "";
        const uint32_t move = word_move(pos, word, &reason);
        if (move == 0) {
            error = "move " + std::to_string(pos.move_number) + " for " + (pos.side == WHITE ? "White" : "Black") +
                    ", " + word + ", " + reason;
            return false;
        }
        // Makes room before the move is played, once fewer than HIST_SEARCH_RESERVE history
        // entries are free, so a long game does not run past the array.
        if (pos.hist_count > HIST_SIZE - HIST_SEARCH_RESERVE) board_trim_history(pos);
        move_make(pos, move);
        game.moves.push_back(move);
        any_move = true;
    }
    // Tags alone, or a result alone, are enough for a game; only a text with none of the three is
    // refused.
    if (!any_tag && !any_move && result_word.empty()) {
        error = "no game in it";
        return false;
    }
    // A final position that ends the game outranks what the text claims. Otherwise the result in
    // the movetext comes before the Result tag: a tag of 1-0 with 1/2-1/2 after the moves gives a
    // draw. A star or an unknown token leaves game.result as it was created.
    const game_result_t ended = game_result(pos);
    if (ended != game_result_t::none) {
        game.result = game_result_text(ended);
    } else {
        const std::string token = !result_word.empty() ? result_word : result_tag;
        if (token == "1-0" || token == "0-1" || token == "1/2-1/2") game.result = token;
    }
    record = game;
    players = named;
    return true;
}
