#pragma once
// The numbers that shape the search tree, each with the rule it belongs to.
// Depths are in quarter plies (ONE_PLY); margins and scores in centipawns.
#include "search/search.h"

// Depth: beyond this remaining depth (extensions run away) a node is a leaf;
// the transposition table keeps depths in a byte.
constexpr int MAX_SEARCH_DEPTH = 254;

// Aspiration: each iteration after the first is searched first within this
// many centipawns either side of the score of the one before.
constexpr int ASPIRATION_WINDOW = 20;

// Extensions of a node in check: more when it has a single reply (not at
// the root, which extends all its moves by CHECK_EXTENSION).
constexpr int CHECK_EXTENSION = ONE_PLY;
constexpr int SINGLE_REPLY_EXTENSION = 2 * ONE_PLY;

// Extension of a move that promotes to a queen or brings a pawn to its
// seventh rank: half a ply.
constexpr int PAWN_EXTENSION = ONE_PLY / 2;

// Null move: tried above this depth, reduced by NULL_REDUCTION on top of the
// ply it spends, or by NULL_DEEP_REDUCTION above NULL_DEEP_DEPTH while the
// piece material less the pawns stays above NULL_DEEP_MATERIAL.
constexpr int NULL_MIN_DEPTH = 2 * ONE_PLY;
constexpr int NULL_REDUCTION = 2 * ONE_PLY;
constexpr int NULL_DEEP_REDUCTION = 3 * ONE_PLY;
constexpr int NULL_DEEP_DEPTH = 6 * ONE_PLY;
constexpr int NULL_DEEP_MATERIAL = 2000;
// A null move that scores below this leaves the side to move facing mate: a
// mate threat, and the node is searched without pruning or reductions.
constexpr int MATE_THREAT_SCORE = -MATE_BOUND - 1;

// Internal iterative deepening: at open-window nodes this deep without a
// hash move, a search this much shallower finds one.
constexpr int IID_MIN_DEPTH = 3 * ONE_PLY;
constexpr int IID_REDUCTION = 2 * ONE_PLY;
// Internal iterative reduction: off the PV, nodes this deep without a hash
// move are searched a ply shallower.
constexpr int IIR_MIN_DEPTH = 4 * ONE_PLY;

// Reverse futility: up to this depth a node whose static evaluation stands
// RFP_MARGIN per ply above beta fails high without a search; a ply's margin
// less when the node is improving (stands better than two plies before).
constexpr int RFP_DEPTH = 8 * ONE_PLY;
constexpr int RFP_MARGIN = 75;

// Razoring: up to this depth a node whose static evaluation stands
// RAZOR_MARGIN per ply below alpha is handed to the quiescence search.
constexpr int RAZOR_DEPTH = 3 * ONE_PLY;
constexpr int RAZOR_MARGIN = 250;

// Futility: up to this depth, when the static evaluation plus FUTILITY_MARGIN
// per ply (and what a move wins in material) cannot reach above alpha, the
// move is not searched (unless it checks or is extended).
constexpr int FUTILITY_DEPTH = 6 * ONE_PLY;
constexpr int FUTILITY_MARGIN = 110;

// Singular extension: from SINGULAR_MIN_DEPTH up, when the table's move has
// a lower bound (or exact score) from at most SINGULAR_TT_DEPTH_MARGIN less
// depth, the other moves are searched to half the depth against that score
// less SINGULAR_MARGIN_PER_PLY per ply; when they all fall short the move is
// searched a ply deeper, when they hold beta too the node fails high.
constexpr int SINGULAR_MIN_DEPTH = 8 * ONE_PLY;
constexpr int SINGULAR_TT_DEPTH_MARGIN = 3 * ONE_PLY;
constexpr int SINGULAR_MARGIN_PER_PLY = 2;

// SEE pruning: up to this depth, away from the PV and out of check, a capture
// whose exchange loses more than SEE_PRUNE_MARGIN per ply is not searched.
constexpr int SEE_PRUNE_DEPTH = 6 * ONE_PLY;
constexpr int SEE_PRUNE_MARGIN = 100;

// Late-move pruning: up to this depth, at nodes that are not on the PV and
// not in check, quiet moves beyond the first LMP_BASE + plies^2 are skipped,
// beyond half as many when the node is not improving.
constexpr int LMP_DEPTH = 8 * ONE_PLY;
constexpr int LMP_BASE = 3;

// Late-move reductions: once more than LMR_AFTER_MOVES moves have been tried,
// above LMR_MIN_DEPTH, a reducible move loses LMR_REDUCTION, or
// LMR_DEEP_REDUCTION above LMR_DEEP_DEPTH when it is no capture, and there a
// ply more when the node is not improving.
constexpr int LMR_AFTER_MOVES = 4;
constexpr int LMR_MIN_DEPTH = 2 * ONE_PLY;
constexpr int LMR_REDUCTION = ONE_PLY;
constexpr int LMR_DEEP_REDUCTION = 2 * ONE_PLY;
constexpr int LMR_DEEP_DEPTH = 3 * ONE_PLY;
// A reduced quiet move loses a ply less for each LMR_HISTORY_STEP of its
// history (its own and its two continuations, summed) above zero, a ply more
// for each below, up to LMR_HISTORY_PLIES either way; a move whose reduction
// comes to nothing is searched in full.
constexpr int LMR_HISTORY_STEP = 8192;
constexpr int LMR_HISTORY_PLIES = 2;

// The root's late-move reductions: once more than ROOT_LMR_AFTER_MOVES moves
// have been tried (from the fifth move), above LMR_MIN_DEPTH, a reducible
// move loses LMR_REDUCTION or LMR_DEEP_REDUCTION alone: no ply more for not
// improving, none by its history.
constexpr int ROOT_LMR_AFTER_MOVES = 3;

// Quiescence: a capture whose ordering score, plus this margin, cannot lift
// the stand-pat score to the best score so far is not made.
constexpr int QSEARCH_CAPTURE_MARGIN = 100;
