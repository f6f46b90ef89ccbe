// The opening book: Polyglot keys of known positions, and probes of small
// books that the tests write themselves.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "book/book.h"
#include "book/random64.h"
#include "frontend/engine.h"
#include "moves/makemove.h"
#include "moves/move.h"
#include "moves/movegen.h"
#include "position_fixture.h"

namespace {

namespace fs = std::filesystem;

// The generated move that the text names (from, to, promotion), or a
// cleared record when there is none.
move_t generated(position_t &pos, const char *text) {
    move_t parsed;
    if (!parse_move(pos, text, &parsed)) return move_t{};
    move_t list[MAX_MOVES];
    const int count = move_gen(pos, list);
    for (int i = 0; i < count; ++i)
        if (list[i].from == parsed.from && list[i].to == parsed.to && list[i].promotion == parsed.promotion)
            return list[i];
    return move_t{};
}

// Plays a line of moves separated by blanks from the start position.
bool play_from_start(position_t &pos, const std::string &line) {
    if (!board_from_fen(pos, START_FEN)) return false;
    std::istringstream words(line);
    std::string text;
    while (words >> text) {
        const move_t m = generated(pos, text.c_str());
        if (move_word(m) == 0 || !move_make(pos, move_word(m))) return false;
    }
    return true;
}

struct KnownKey {
    const char *moves;
    const char *fen;
    uint64_t key;
};

// The book format's own test vectors.
const KnownKey known_keys[] = {
    {"", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 0x463b96181691fc9cULL},
    {"e2e4", "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1", 0x823c9b50fd114196ULL},
    {"e2e4 d7d5", "rnbqkbnr/ppp1pppp/8/3p4/4P3/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 2", 0x0756b94461c50fb0ULL},
    {"e2e4 d7d5 e4e5", "rnbqkbnr/ppp1pppp/8/3pP3/8/8/PPPP1PPP/RNBQKBNR b KQkq - 0 2", 0x662fafb965db29d4ULL},
    {"e2e4 d7d5 e4e5 f7f5", "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",
     0x22a48b5a8e47ff78ULL},
    {"e2e4 d7d5 e4e5 f7f5 e1e2", "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPPKPPP/RNBQ1BNR b kq - 0 3",
     0x652a607ca3f242c1ULL},
    {"e2e4 d7d5 e4e5 f7f5 e1e2 e8f7", "rnbq1bnr/ppp1pkpp/8/3pPp2/8/8/PPPPKPPP/RNBQ1BNR w - - 0 4",
     0x00fdd303c946bdd9ULL},
    {"a2a4 b7b5 h2h4 b5b4 c2c4", "rnbqkbnr/p1pppppp/8/8/PpP4P/8/1P1PPPP1/RNBQKBNR b KQkq c3 0 3",
     0x3c8123ea7b067637ULL},
    {"a2a4 b7b5 h2h4 b5b4 c2c4 b4c3 a1a3", "rnbqkbnr/p1pppppp/8/8/P6P/R1p5/1P1PPPP1/1NBQKBNR b Kkq - 0 4",
     0x5c3f9b829b279560ULL},
};

using BookKey = PositionTest;

TEST_F(BookKey, KnownPositionsByFenAndByPlay) {
    for (const KnownKey &k : known_keys) {
        ASSERT_TRUE(board_from_fen(pos, k.fen)) << k.fen;
        EXPECT_EQ(book_key(pos), k.key) << "FEN " << k.fen;
        ASSERT_TRUE(play_from_start(pos, k.moves)) << k.moves;
        // After play the piece lists are in a different order than after a FEN.
        EXPECT_EQ(book_key(pos), k.key) << "moves " << k.moves;
    }
}

TEST_F(BookKey, EnPassantFileOnlyWhenAPawnOfTheSideToMoveCanTake) {
    struct Case {
        const char *fen;
        int ep_file;  // the file that enters the key, -1 for none
    };
    const Case cases[] = {
        {"4k3/8/8/8/Pp6/8/8/4K3 b - a3 0 1", 0},
        {"4k3/8/8/8/3pP3/8/8/4K3 b - e3 0 1", 4},
        {"4k3/8/8/8/4Pp2/8/8/4K3 b - e3 0 1", 4},
        {"4k3/8/8/8/6pP/8/8/4K3 b - h3 0 1", 7},
        {"4k3/8/8/pP6/8/8/8/4K3 w - a6 0 1", 0},
        {"4k3/8/8/6pP/8/8/8/4K3 w - g6 0 1", 6},
        // A pawn at the other edge of the board is no neighbour.
        {"4k3/8/8/8/P6p/8/8/4K3 b - a3 0 1", -1},
        {"4k3/8/8/8/p6P/8/8/4K3 b - h3 0 1", -1},
        {"4k3/8/8/p6P/8/8/8/4K3 w - a6 0 1", -1},
        // A neighbour of the wrong colour, or one two files away.
        {"4k3/8/8/8/PP6/8/8/4K3 b - a3 0 1", -1},
        {"4k3/8/8/8/4P1p1/8/8/4K3 b - e3 0 1", -1},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(board_from_fen(pos, c.fen)) << c.fen;
        ASSERT_NE(pos.ep, 0) << c.fen;  // otherwise the case shows nothing
        const uint64_t with_ep = book_key(pos);
        pos.ep = 0;
        const uint64_t without_ep = book_key(pos);
        const uint64_t expected = c.ep_file < 0 ? 0 : book_rnd[772 + c.ep_file];
        EXPECT_EQ(with_ep ^ without_ep, expected) << c.fen;
    }
}

// A book move word from coordinate text and the book's promotion field.
uint16_t book_word(const char *text, int promotion_field = 0) {
    const int from_file = text[0] - 'a', from_rank = text[1] - '1';
    const int to_file = text[2] - 'a', to_rank = text[3] - '1';
    return static_cast<uint16_t>(promotion_field << 12 | from_rank << 9 | from_file << 6 | to_rank << 3 | to_file);
}

struct BookEntry {
    uint64_t key;
    uint16_t move;
    uint16_t weight;
};

void put_be(std::vector<unsigned char> &bytes, uint64_t value, int count) {
    for (int i = count - 1; i >= 0; --i) bytes.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

std::vector<unsigned char> book_bytes(std::vector<BookEntry> entries) {
    // Stable, so that the entries of one key keep the order the test gave.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const BookEntry &a, const BookEntry &b) { return a.key < b.key; });
    std::vector<unsigned char> bytes;
    for (const BookEntry &e : entries) {
        put_be(bytes, e.key, 8);
        put_be(bytes, e.move, 2);
        put_be(bytes, e.weight, 2);
        put_be(bytes, 0xDEADBEEF, 4);  // learn data, which the probe ignores
    }
    return bytes;
}

int open_descriptors() {
    int count = 0;
    for ([[maybe_unused]] const auto &entry : fs::directory_iterator("/proc/self/fd")) ++count;
    return count;
}

// Each test runs in a fresh directory of its own, where it writes book.bin.
class Book : public PositionTest {
protected:
    void SetUp() override {
        PositionTest::SetUp();
        old_dir_ = fs::current_path();
        std::string pattern = (fs::temp_directory_path() / "quoll-book-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        fs::current_path(dir_);
    }

    void TearDown() override {
        book_close(book);
        fs::current_path(old_dir_);
        fs::remove_all(dir_);
    }

    static void write_file(const std::vector<unsigned char> &bytes) {
        std::FILE *f = std::fopen("book.bin", "wb");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
        std::fclose(f);
    }

    // Writes the entries as book.bin and opens it.
    void open_book(const std::vector<BookEntry> &entries) {
        book_close(book);
        write_file(book_bytes(entries));
        book_open(book);
        ASSERT_TRUE(book_in_use(book));
    }

    // The book move for pos as text, "" for none.
    std::string probe() {
        move_t out{};
        if (!book_move(book, pos, &out)) return "";
        char text[8];
        move_to_text(move_word(out), text);
        return text;
    }

    book_t book;
    fs::path old_dir_;
    fs::path dir_;
};

TEST_F(Book, NoFileMeansNoBook) {
    book_open(book);
    EXPECT_FALSE(book_in_use(book));
    move_t out{};
    EXPECT_FALSE(book_move(book, pos, &out));
    EXPECT_FALSE(book_in_use(book));
}

TEST_F(Book, OneEntryIsFoundAndCopiedWhole) {
    const uint64_t start_key = book_key(pos);
    open_book({{start_key, book_word("e2e4"), 1}});
    move_t out{1, 2, 3, 4, 5};
    ASSERT_TRUE(book_move(book, pos, &out));
    const move_t expected = generated(pos, "e2e4");
    EXPECT_EQ(move_word(out), move_word(expected));
    EXPECT_EQ(out.score, 0);

    // A position the book does not hold costs only the lookup.
    ASSERT_TRUE(play_from_start(pos, "e2e4"));
    EXPECT_FALSE(book_move(book, pos, &out));
    EXPECT_TRUE(book_in_use(book));
}

TEST_F(Book, BinarySearchFindsTheRunOfEveryPosition) {
    // The book move of each known position, its flags checked against the
    // generator's (two of them are en-passant captures, one a capture).
    const char *replies[] = {"e2e4", "d7d5", "e4e5", "f7f5", "e5f6", "e8f7", "g1f3", "b4c3", "c3b2"};
    static_assert(std::size(replies) == std::size(known_keys));

    std::vector<BookEntry> targets;
    std::vector<BookEntry> crowded;
    for (size_t i = 0; i < std::size(known_keys); ++i) {
        const uint64_t key = known_keys[i].key;
        // A zero-weight entry ahead of the move makes the probe read on
        // through the run.
        targets.push_back({key, book_word("a1a2"), 0});
        targets.push_back({key, book_word(replies[i]), 1});
        // Neighbouring keys with heavy weights: were one of them taken into
        // the run, it would nearly always win, and a1a1 is no move at all.
        crowded.push_back({key - 1, 0, 65535});
        crowded.push_back({key + 1, 0, 65535});
    }
    crowded.insert(crowded.end(), targets.begin(), targets.end());
    crowded.push_back({0, 0, 1});
    crowded.push_back({UINT64_MAX, 0, 1});

    // With the targets alone the first and last entries are targets too.
    for (const auto *entries : {&targets, &crowded}) {
        open_book(*entries);
        for (size_t i = 0; i < std::size(known_keys); ++i) {
            ASSERT_TRUE(board_from_fen(pos, known_keys[i].fen));
            const move_t expected = generated(pos, replies[i]);
            ASSERT_NE(move_word(expected), 0u) << replies[i];
            for (int draw = 0; draw < 20; ++draw) {
                move_t out{};
                ASSERT_TRUE(book_move(book, pos, &out)) << known_keys[i].fen << " in a book of " << entries->size();
                EXPECT_EQ(move_word(out), move_word(expected)) << known_keys[i].fen;
            }
        }
        // A key between the entries is absent.
        ASSERT_TRUE(board_from_fen(pos, "4k3/8/8/8/8/8/8/4K3 w - - 0 1"));
        EXPECT_EQ(probe(), "");
        EXPECT_TRUE(book_in_use(book));
    }
}

TEST_F(Book, WeightsChooseInProportion) {
    const uint64_t key = book_key(pos);
    open_book({{key, book_word("e2e4"), 3}, {key, book_word("d2d4"), 1}});
    const int draws = 2000;
    int e4 = 0;
    for (int i = 0; i < draws; ++i) {
        const std::string move = probe();
        ASSERT_TRUE(move == "e2e4 " || move == "d2d4 ") << move;
        e4 += move == "e2e4 ";
    }
    // Expected 0.75; the bounds lie ten standard deviations away.
    EXPECT_GT(e4, draws * 65 / 100);
    EXPECT_LT(e4, draws * 85 / 100);
}

TEST_F(Book, WeightZeroIsNeverChosen) {
    const uint64_t key = book_key(pos);
    open_book({{key, book_word("g1f3"), 0}, {key, book_word("e2e4"), 2}, {key, book_word("d2d4"), 0}});
    for (int i = 0; i < 200; ++i) ASSERT_EQ(probe(), "e2e4 ");

    open_book({{key, book_word("g1f3"), 0}, {key, book_word("e2e4"), 0}});
    EXPECT_EQ(probe(), "");
    EXPECT_TRUE(book_in_use(book));
}

TEST_F(Book, CastlingIsWrittenAsTheKingTakingItsRook) {
    struct Case {
        const char *fen;
        const char *book_text;
        const char *expected;  // the generated move that must come out
        uint8_t flags;
    };
    const char *both_sides = "r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R";
    const std::string white = std::string(both_sides) + " w KQkq - 0 1";
    const std::string black = std::string(both_sides) + " b KQkq - 0 1";
    const Case cases[] = {
        {white.c_str(), "e1h1", "e1g1", MOVE_CASTLE | CASTLE_WK},
        {white.c_str(), "e1a1", "e1c1", MOVE_CASTLE | CASTLE_WQ},
        {black.c_str(), "e8h8", "e8g8", MOVE_CASTLE | CASTLE_BK},
        {black.c_str(), "e8a8", "e8c8", MOVE_CASTLE | CASTLE_BQ},
        // Only a king is translated: a rook on e1 simply goes to h1.
        {"k7/8/8/8/8/8/8/K3R3 w - - 0 1", "e1h1", "e1h1", 0},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(board_from_fen(pos, c.fen)) << c.fen;
        open_book({{book_key(pos), book_word(c.book_text), 1}});
        move_t out{};
        ASSERT_TRUE(book_move(book, pos, &out)) << c.fen << " " << c.book_text;
        EXPECT_EQ(move_word(out), move_word(generated(pos, c.expected))) << c.fen << " " << c.book_text;
        EXPECT_EQ(out.flags, c.flags) << c.fen << " " << c.book_text;
    }
}

// A Polyglot book is of the standard game: with UCI_Chess960 on, or in a
// position of another array, it is not asked, and it stays open.
TEST_F(Book, NotProbedInChess960) {
    const uint64_t start_key = book_key(pos);
    const char *array0 = "bbqnnrkr/pppppppp/8/8/8/8/PPPPPPPP/BBQNNRKR w HFhf - 0 1";
    ASSERT_TRUE(board_from_fen(pos, array0));
    const uint64_t array0_key = book_key(pos);
    ASSERT_TRUE(board_from_fen(pos, START_FEN));
    open_book({{start_key, book_word("e2e4"), 1}, {array0_key, book_word("e2e4"), 1}});
    EXPECT_EQ(probe(), "e2e4 ");
    ASSERT_TRUE(board_from_fen(pos, array0));
    EXPECT_EQ(probe(), "");
    EXPECT_TRUE(book_in_use(book));
    ASSERT_TRUE(board_from_fen(pos, START_FEN));
    EXPECT_EQ(probe(), "e2e4 ");
    // With UCI_Chess960 on a search is handed no book at all.
    engine_t engine;
    ASSERT_TRUE(book_open(engine.book));
    EXPECT_EQ(engine_search_options(engine).book, &engine.book);
    engine.settings.chess960 = true;
    EXPECT_EQ(engine_search_options(engine).book, nullptr);
    EXPECT_TRUE(book_in_use(engine.book));
}

TEST_F(Book, PromotionFieldGivesThePieceOfTheSideToMove) {
    struct Case {
        const char *fen;
        const char *book_text;
        int field;
        int promotion;  // 0: the probe finds no move
        uint8_t flags;
    };
    const char *white = "k4r2/4P3/8/8/8/8/8/4K3 w - - 0 1";
    const char *black = "4k3/8/8/8/8/8/4p3/K4R2 b - - 0 1";
    const Case cases[] = {
        {white, "e7e8", 4, W_QUEEN, MOVE_PROMOTION},
        {white, "e7e8", 3, W_ROOK, MOVE_PROMOTION},
        {white, "e7e8", 2, W_BISHOP, MOVE_PROMOTION},
        {white, "e7e8", 1, W_KNIGHT, MOVE_PROMOTION},
        {white, "e7f8", 4, W_QUEEN, MOVE_PROMOTION | MOVE_CAPTURE},
        {black, "e2e1", 4, B_QUEEN, MOVE_PROMOTION},
        {black, "e2e1", 1, B_KNIGHT, MOVE_PROMOTION},
        {black, "e2f1", 3, B_ROOK, MOVE_PROMOTION | MOVE_CAPTURE},
        // A pawn reaching the last rank without a piece, and a field beyond
        // the queen, match no generated move.
        {white, "e7e8", 0, 0, 0},
        {white, "e7e8", 5, 0, 0},
        {black, "e2e1", 7, 0, 0},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(board_from_fen(pos, c.fen)) << c.fen;
        open_book({{book_key(pos), book_word(c.book_text, c.field), 1}});
        move_t out{};
        const bool found = book_move(book, pos, &out);
        ASSERT_EQ(found, c.promotion != 0) << c.fen << " " << c.book_text << " field " << c.field;
        if (!found) continue;
        EXPECT_EQ(out.promotion, c.promotion) << c.book_text << " field " << c.field;
        EXPECT_EQ(out.flags, c.flags) << c.book_text << " field " << c.field;
        EXPECT_EQ(out.from, c.book_text[1] == '7' ? E7 : E2);
    }
}

TEST_F(Book, MoveThatIsNotGeneratedGivesNothing) {
    // e2e5 is no pawn move, e3 is empty, and e1h1 in the start position
    // becomes a castle that the blocked first rank does not allow.
    for (const char *text : {"e2e5", "e3e4", "e1h1", "e8e7"}) {
        ASSERT_TRUE(board_from_fen(pos, START_FEN));
        open_book({{book_key(pos), book_word(text), 1}});
        EXPECT_EQ(probe(), "") << text;
        EXPECT_TRUE(book_in_use(book)) << text;
    }
}

TEST_F(Book, TrailingPartialEntryIsIgnored) {
    const uint64_t key = book_key(pos);
    std::vector<unsigned char> bytes = book_bytes({{key, book_word("e2e4"), 1}});
    // Twelve bytes of a second entry for the same key, heavily weighted:
    // read as an entry it would nearly always be chosen.
    const std::vector<unsigned char> partial = book_bytes({{key, book_word("d2d4"), 65535}});
    bytes.insert(bytes.end(), partial.begin(), partial.begin() + 12);
    write_file(bytes);
    book_open(book);
    ASSERT_TRUE(book_in_use(book));
    for (int i = 0; i < 100; ++i) ASSERT_EQ(probe(), "e2e4 ");

    // Less than one entry: the book opens, and the first probe finds it
    // empty and stops the book.
    book_close(book);
    write_file(std::vector<unsigned char>(partial.begin(), partial.begin() + 15));
    book_open(book);
    ASSERT_TRUE(book_in_use(book));
    EXPECT_EQ(probe(), "");
    EXPECT_FALSE(book_in_use(book));
}

TEST_F(Book, FileThatShrinksWhileOpenGivesNothing) {
    const uint64_t key = book_key(pos);
    std::vector<BookEntry> entries;
    for (uint64_t k = 1; k <= 8; ++k) entries.push_back({key + k, 0, 1});
    entries.push_back({key, book_word("e2e4"), 1});
    open_book(entries);
    ASSERT_EQ(probe(), "e2e4 ");
    // The search now seeks past the end of the file and reads short.
    for (uintmax_t size : {uintmax_t{16}, uintmax_t{20}, uintmax_t{0}}) {
        fs::resize_file("book.bin", size);
        EXPECT_EQ(probe(), "") << size;
    }

    // The run itself reaches past the new end: half a run is no choice.
    open_book({{key, book_word("e2e4"), 1}, {key, book_word("d2d4"), 1}});
    fs::resize_file("book.bin", 16);
    EXPECT_EQ(probe(), "");
}

TEST_F(Book, CloseAndReopen) {
    open_book({{book_key(pos), book_word("e2e4"), 1}});
    book_close(book);
    EXPECT_FALSE(book_in_use(book));
    EXPECT_EQ(probe(), "");

    const int descriptors = open_descriptors();
    book_open(book);
    book_open(book);  // as OwnBook set to true twice in a row
    EXPECT_TRUE(book_in_use(book));
    EXPECT_EQ(probe(), "e2e4 ");
    book_close(book);
    EXPECT_EQ(open_descriptors(), descriptors);
}

}  // namespace
