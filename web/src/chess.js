// The rules of the page's games, from chessops: positions, moves in the
// engine's UCI form and in SAN, the end of a game, Chess960 start
// positions, PGN in and out.
import { Chess, normalizeMove } from 'chessops/chess';
import { makeFen, parseFen, INITIAL_FEN } from 'chessops/fen';
import { makeSan, parseSan } from 'chessops/san';
import { parsePgn, startingPosition } from 'chessops/pgn';
import { makeSquare, parseUci, squareFile } from 'chessops/util';

export { INITIAL_FEN };

export function positionFromFen(fen) {
  const setup = parseFen(fen.trim());
  if (setup.isErr) return null;
  const pos = Chess.fromSetup(setup.value);
  return pos.isErr ? null : pos.value;
}

export const fenOf = (pos) => makeFen(pos.toSetup());

// A key that is equal for positions that repeat (the clocks left out).
const repetitionKey = (pos) => fenOf(pos).split(' ').slice(0, 4).join(' ');

// Whether move (the king onto its own rook, as chessops has castling) castles.
const castles = (pos, move) => {
  const piece = pos.board.get(move.from);
  const target = pos.board.get(move.to);
  return piece?.role === 'king' && target?.role === 'rook' && target.color === piece.color;
};

const PROMOTION_LETTER = { queen: 'q', rook: 'r', bishop: 'b', knight: 'n' };

// The move as the engine reads it: castling as the king's two-square step,
// or as the king onto the rook in Chess960.
export function engineUci(pos, move, chess960) {
  let to = move.to;
  if (!chess960 && castles(pos, move)) to = (move.to > move.from ? 6 : 2) + (move.from & ~7);
  return makeSquare(move.from) + makeSquare(to) + (move.promotion ? PROMOTION_LETTER[move.promotion] : '');
}

// The engine's move text as a legal move of pos, or null.
export function moveFromEngine(pos, text) {
  const parsed = parseUci(text || '');
  if (!parsed || parsed.from === undefined) return null;
  const move = normalizeMove(pos, parsed);
  return pos.isLegal(move) ? move : null;
}

// The board's move (orig, dest squares by name) as a chessops move, before
// a promotion piece is chosen.
export function moveFromBoard(pos, orig, dest) {
  return normalizeMove(pos, { from: parseSquareName(orig), to: parseSquareName(dest) });
}

const parseSquareName = (name) => name.charCodeAt(0) - 97 + 8 * (name.charCodeAt(1) - 49);

export function isPromotion(pos, move) {
  const piece = pos.board.get(move.from);
  const rank = move.to >> 3;
  return piece?.role === 'pawn' && (rank === 0 || rank === 7);
}

export const san = (pos, move) => makeSan(pos, move);

export function afterMove(pos, move) {
  const next = pos.clone();
  next.play(move);
  return next;
}

// The result of the game whose positions (from the start on) are given, or
// null while it goes on: { result: '1-0' | '0-1' | '1/2-1/2', reason }.
export function gameEnd(positions) {
  const pos = positions[positions.length - 1];
  if (pos.isCheckmate()) return { result: pos.turn === 'white' ? '0-1' : '1-0', reason: 'checkmate' };
  if (pos.isStalemate()) return { result: '1/2-1/2', reason: 'stalemate' };
  if (pos.isInsufficientMaterial()) return { result: '1/2-1/2', reason: 'insufficient material' };
  if (pos.halfmoves >= 100) return { result: '1/2-1/2', reason: 'the fifty-move rule' };
  const key = repetitionKey(pos);
  if (positions.filter((p) => repetitionKey(p) === key).length >= 3) {
    return { result: '1/2-1/2', reason: 'threefold repetition' };
  }
  return null;
}

// Whether a side whose flag fell can still be mated: otherwise its loss on
// time is a draw.
export const canMate = (pos, color) => !pos.hasInsufficientMaterial(color);

// The start position of Chess960 array n (0 to 959, 518 the standard one),
// by its Scharnagl number.
export function chess960Fen(n) {
  const rank = Array(8).fill('');
  const free = () => rank.map((p, i) => (p ? -1 : i)).filter((i) => i >= 0);
  let q = n;
  rank[(q % 4) * 2 + 1] = 'b';
  q = Math.floor(q / 4);
  rank[(q % 4) * 2] = 'b';
  q = Math.floor(q / 4);
  rank[free()[q % 6]] = 'q';
  q = Math.floor(q / 6);
  const knights = [[0, 1], [0, 2], [0, 3], [0, 4], [1, 2], [1, 3], [1, 4], [2, 3], [2, 4], [3, 4]][q];
  const empty = free();
  for (const k of knights) rank[empty[k]] = 'n';
  const [a, k, h] = free();
  rank[a] = 'r';
  rank[k] = 'k';
  rank[h] = 'r';
  const black = rank.join('');
  return `${black}/pppppppp/8/8/8/8/PPPPPPPP/${black.toUpperCase()} w KQkq - 0 1`;
}

// The first game of a PGN text: its start, its moves played out and its
// headers; throws with a message when it cannot be read.
export function readPgn(text) {
  const games = parsePgn(text);
  if (games.length === 0) throw new Error('no game found');
  const game = games[0];
  const start = startingPosition(game.headers);
  if (start.isErr) throw new Error(`the start position cannot be set up: ${start.error.message}`);
  const positions = [start.value];
  const moves = [];
  let pos = start.value;
  for (const node of game.moves.mainline()) {
    const move = parseSan(pos, node.san);
    if (!move) throw new Error(`move ${Math.floor(moves.length / 2) + 1} (${node.san}) is not legal`);
    moves.push({ move, san: makeSan(pos, move) });
    pos = afterMove(pos, move);
    positions.push(pos);
  }
  const variant = (game.headers.get('Variant') || '').toLowerCase();
  return {
    headers: game.headers,
    startFen: fenOf(start.value),
    chess960: variant.includes('960') || variant.includes('fischer'),
    positions,
    moves,
  };
}

// The PGN of a game: headers (a start position other than the standard one
// as FEN), the moves in SAN, the result.
export function writePgn({ headers, startFen, chess960, sans, result }) {
  const tags = [...Object.entries(headers)];
  if (chess960) tags.push(['Variant', 'Chess960']);
  if (startFen !== INITIAL_FEN) tags.push(['SetUp', '1'], ['FEN', startFen]);
  const lines = tags.map(([k, v]) => `[${k} "${String(v).replace(/["\\]/g, '\\$&')}"]`);
  const blackFirst = startFen.split(' ')[1] === 'b';
  const firstNumber = Number(startFen.split(' ')[5] || 1);
  const words = [];
  sans.forEach((s, i) => {
    const ply = i + (blackFirst ? 1 : 0);
    const number = firstNumber + Math.floor(ply / 2);
    if (ply % 2 === 0) words.push(`${number}.`);
    else if (i === 0) words.push(`${number}...`);
    words.push(s);
  });
  words.push(result);
  let movetext = '';
  let line = '';
  for (const w of words) {
    if (line.length + w.length + 1 > 79) {
      movetext += `${line}\n`;
      line = '';
    }
    line += (line ? ' ' : '') + w;
  }
  return `${lines.join('\n')}\n\n${movetext}${line}\n`;
}

export { squareFile };
