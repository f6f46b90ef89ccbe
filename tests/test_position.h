#pragma once
// The test program's own position (board_, with the short names board,
// square, piece and hs), its pawn table (pawn_table_, alias pnt) and check
// note, and short forms of the explicit functions that act on them, for the
// tests of the position, move, evaluation and book layers, which look at
// one position at a time. The engine itself has no such globals: every
// function of src/ takes its position, and the search its worker.
#include <cstdint>
#include <string>

#include "book/book.h"
#include "eval/endgame.h"
#include "eval/eval.h"
#include "eval/pawns.h"
#include "eval/pieces.h"
#include "eval/tables.h"
#include "frontend/diagram.h"
#include "frontend/game_result.h"
#include "moves/evasion.h"
#include "moves/makemove.h"
#include "moves/move.h"
#include "moves/movegen.h"
#include "moves/perft.h"
#include "moves/san.h"
#include "position/attack.h"
#include "position/position.h"
#include "search/see.h"

// The position.
extern position_t board_;
using board_t = position_t;
inline position_t *const board = &board_;
inline uint8_t *const square = board_.squares + 48;
inline piece_node_t *const piece = board_.piece;
inline hist_t *const hs = board_.hs;

inline uint64_t occupied_bb() { return board_.occupied_bb(); }
inline int king_square(int colour) { return board_.king_square(colour); }
inline piece_list_range pieces_of(int code) { return board_.pieces_of(code); }

inline bool board_from_fen(const char *fen) { return board_from_fen(board_, fen); }
inline int board_to_fen(char *out) { return board_to_fen(board_, out); }
inline int board_trim_history() { return board_trim_history(board_); }
inline bool board_is_consistent() { return board_is_consistent(board_); }
inline uint64_t board_compute_hash_key() { return board_compute_hash_key(board_); }

// Attack tests.
inline bool is_sq_attacked_w(uint8_t sq) { return is_sq_attacked_w(board_, sq); }
inline bool is_sq_attacked_b(uint8_t sq) { return is_sq_attacked_b(board_, sq); }
inline uint64_t attackers_to(int t, uint64_t occ) { return attackers_to(board_, t, occ); }
inline bool is_sq_attacked(int sq, int attacker) { return is_sq_attacked(board_, sq, attacker); }
inline bool in_check() { return in_check(board_); }

// The check note of the tests' position.
extern check_note_t check_note;
inline bool in_check_noting() { return in_check_noting(board_, check_note); }
inline bool in_check_noted() { return in_check_noted(board_, check_note); }

// Make and undo.
inline bool move_make(uint32_t move) { return move_make(board_, move); }
inline bool move_undo() { return move_undo(board_); }
inline uint64_t key_after(const move_t &m) { return key_after(board_, m); }
inline uint64_t key_after_null() { return key_after_null(board_); }
inline null_move_state_t make_null_move() { return make_null_move(board_); }
inline void undo_null_move(const null_move_state_t &saved) { undo_null_move(board_, saved); }

// Generation and legality.
inline int move_gen(move_t *list) { return move_gen(board_, list); }
inline int move_gen_captures(move_t *list) { return move_gen_captures(board_, list); }
inline int move_gen_evasions(move_t *list) { return move_gen_evasions(board_, list); }
inline bool is_legal(int from, int to, int test_sq, int attacker) { return is_legal(board_, from, to, test_sq, attacker); }
inline uint64_t pinned_pieces() { return pinned_pieces(board_); }
inline bool keeps_king_safe(const move_t &m, uint64_t pinned) { return keeps_king_safe(board_, m, pinned); }
inline bool make_if_legal(uint32_t move) { return make_if_legal(board_, move); }
inline uint32_t generated_move(uint32_t move) { return generated_move(board_, move); }
inline uint32_t first_legal_of(const move_t *list, int count) { return first_legal_of(board_, list, count); }
inline uint32_t first_legal_move() { return first_legal_move(board_); }

// Evaluation. The piece terms that read the pawn attack sets have no old
// form: those sets now come with the pawn entry, not from a global.
extern pawn_table_t pawn_table_;
inline pawn_entry_t *&pnt = pawn_table_.entries;
inline bool pawn_table_init() { return pawn_table_init(pawn_table_); }
inline const pawn_entry_t *pawn_probe() { return pawn_probe(board_, pawn_table_); }
inline void pawn_entry_fill(pawn_entry_t *entry) { pawn_entry_fill(board_, entry); }
inline void eval_white_pawn(int sq, pawn_entry_t *entry) { eval_white_pawn(board_, sq, entry); }
inline void eval_black_pawn(int sq, pawn_entry_t *entry) { eval_black_pawn(board_, sq, entry); }
inline king_safety_t eval_white_king_safety() { return eval_white_king_safety(board_); }
inline king_safety_t eval_black_king_safety() { return eval_black_king_safety(board_); }
inline score_pair_t eval_white_rook(int sq) { return eval_white_rook(board_, sq); }
inline score_pair_t eval_black_rook(int sq) { return eval_black_rook(board_, sq); }
inline score_pair_t eval_white_bishop(int sq) { return eval_white_bishop(board_, sq); }
inline score_pair_t eval_black_bishop(int sq) { return eval_black_bishop(board_, sq); }
inline int eval_imbalance(int colour) { return eval_imbalance(board_, colour); }
inline int static_eval() { return static_eval(board_, pawn_table_); }

// Exchange evaluation, notation, perft, the book's key and the console's
// game result and diagram.
inline int see(uint32_t move, int score) { return see(board_, move, score); }
inline bool parse_move(const char *text, move_t *out) { return parse_move(board_, text, out); }
inline san_status san_to_move(const char *text, uint32_t *move) { return san_to_move(board_, text, move); }
inline int move_to_san(uint32_t move, char *out) { return move_to_san(board_, move, out); }
inline int last_move_to_san(char *out) { return last_move_to_san(board_, out); }
inline void perft_command(const char *line) { perft_command(board_, line); }
inline void divide_command(const char *line) { divide_command(board_, line); }
inline void pawndiv_command(const char *line) { pawndiv_command(board_, line); }
inline void epdtest_command(const char *line) { epdtest_command(board_, line); }
inline uint64_t book_key() { return book_key(board_); }
inline game_result_t game_result() { return game_result(board_); }
inline bool insufficient_material() { return insufficient_material(board_); }
inline std::string board_diagram() { return board_diagram(board_); }

