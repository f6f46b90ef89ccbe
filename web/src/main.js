// The page: a game against Quoll, or the analysis of a position or a game,
// on a chessground board. The engine runs in a Web Worker and hears UCI
// lines, as it would from any GUI.
import { Chessground } from '@lichess-org/chessground';
import { chessgroundDests } from 'chessops/compat';
import {
  INITIAL_FEN, afterMove, canMate, chess960Fen, engineUci, fenOf, gameEnd, isPromotion, moveFromBoard,
  moveFromEngine, positionFromFen, readPgn, san, writePgn,
} from './chess.js';
import { Engine } from './engine.js';
import { drawGraph, whiteShare } from './graph.js';

const $ = (id) => document.getElementById(id);

// The clocks on offer: minutes and seconds added a move, or a fixed time a move.
const CLOCKS = {
  '1+0': { base: 60000, inc: 0 },
  '2+1': { base: 120000, inc: 1000 },
  '3+2': { base: 180000, inc: 2000 },
  '5+0': { base: 300000, inc: 0 },
  '10+5': { base: 600000, inc: 5000 },
  '15+10': { base: 900000, inc: 10000 },
  'move1': { movetime: 1000 },
  'move3': { movetime: 3000 },
  'move10': { movetime: 10000 },
};

const state = {
  mode: 'play',
  startFen: INITIAL_FEN,
  chess960: false,
  positions: [positionFromFen(INITIAL_FEN)],
  moves: [],  // { move, san, uci }
  view: 0,    // the ply on the board
  human: 'white',
  elo: 0,     // 0: full strength
  clock: CLOCKS['5+0'],
  time: { white: 0, black: 0 },
  turnStart: 0,
  end: null,  // { result, reason }
  scores: [], // by ply: { cp } from white's side, or { mate }
  wdl: [],    // by ply: white's win, draw, loss in permille
  lines: [],  // the analysis lines shown
  illegal: [], // engine moves that were not legal: never expected
  analysingGame: false,
};

// Milliseconds from the start of the page's loading (performance.now's origin).
const metrics = { firstLine: null, uciok: null };
const engine = new Engine('engine/worker.js');
const sent = {};  // the options last sent, to send only changes

function setOption(name, value) {
  if (sent[name] === String(value)) return;
  sent[name] = String(value);
  engine.setOption(name, value);
}

const ground = Chessground($('board'), {
  fen: INITIAL_FEN,
  orientation: 'white',
  movable: { free: false, showDests: true, events: { after: onBoardMove } },
  premovable: { enabled: false },
  highlight: { lastMove: true, check: true },
  animation: { enabled: true, duration: 120 },
  drawable: { enabled: true },
});

const current = () => state.positions[state.view];
const last = () => state.positions[state.positions.length - 1];
const atEnd = () => state.view === state.positions.length - 1;
const engineColor = () => (state.human === 'white' ? 'black' : 'white');
const enginesTurn = () => state.mode === 'play' && !state.end && last().turn === engineColor();

// ---- The board.

function showBoard() {
  const pos = current();
  const lastMove = state.view > 0 ? state.moves[state.view - 1].uci : null;
  const canMove = state.mode === 'analyse' ? !gameEnd(state.positions.slice(0, state.view + 1))
    : atEnd() && !state.end && pos.turn === state.human;
  ground.set({
    fen: fenOf(pos),
    turnColor: pos.turn,
    check: pos.isCheck(),
    lastMove: lastMove ? [lastMove.slice(0, 2), lastMove.slice(2, 4)] : undefined,
    movable: {
      color: canMove ? pos.turn : undefined,
      dests: canMove ? chessgroundDests(pos, { chess960: state.chess960 }) : new Map(),
      rookCastle: state.chess960,
    },
  });
}

let promotionPending = null;

function onBoardMove(orig, dest) {
  const pos = current();
  const move = moveFromBoard(pos, orig, dest);
  if (isPromotion(pos, move)) {
    promotionPending = move;
    const chooser = $('promotion');
    chooser.hidden = false;
    chooser.dataset.color = pos.turn;
    return;
  }
  playMove(move);
}

$('promotion').addEventListener('click', (event) => {
  const role = event.target.closest('[data-role]')?.dataset.role;
  if (!role || !promotionPending) return;
  const move = { ...promotionPending, promotion: role };
  promotionPending = null;
  $('promotion').hidden = true;
  playMove(move);
});

// ---- Moves and the game.

function playMove(move) {
  const pos = current();
  if (!pos.isLegal(move)) {
    showBoard();
    return;
  }
  if (state.view < state.positions.length - 1) {
    // A move in the middle of the game starts a new line from there.
    state.positions.length = state.view + 1;
    state.moves.length = state.view;
    state.scores.length = state.view + 1;
    state.wdl.length = state.view + 1;
    state.end = null;
  }
  const mover = pos.turn;
  state.moves.push({ move, san: san(pos, move), uci: engineUci(pos, move, state.chess960) });
  state.positions.push(afterMove(pos, move));
  state.view = state.positions.length - 1;
  if (state.mode === 'play') chargeClock(mover);
  state.end = gameEnd(state.positions);
  changed();
}

function chargeClock(mover) {
  if (state.clock.movetime) return;
  const now = performance.now();
  state.time[mover] -= now - state.turnStart;
  if (state.time[mover] <= 0) {
    state.time[mover] = 0;
    flagFell(mover);
    return;
  }
  state.time[mover] += state.clock.inc;
  state.turnStart = now;
}

function flagFell(color) {
  if (state.end) return;
  const winner = color === 'white' ? 'black' : 'white';
  const result = canMate(last(), winner) ? (winner === 'white' ? '1-0' : '0-1') : '1/2-1/2';
  state.end = { result, reason: `${color} ran out of time` };
  engine.stop();
}

// Everything shown follows the game; the engine then moves or analyses.
function changed() {
  showBoard();
  showMoves();
  showStatus();
  showAnalysis();
  $('fen').value = fenOf(current());
  $('pgn').value = pgnOfGame();
  if (state.mode === 'play') {
    if (enginesTurn()) engineMove();
  } else if (!state.analysingGame) {
    analyse();
  }
}

function positionCommand(ply) {
  const moves = state.moves.slice(0, ply).map((m) => m.uci);
  const start = state.startFen === INITIAL_FEN ? 'startpos' : `fen ${state.startFen}`;
  return `position ${start}${moves.length ? ` moves ${moves.join(' ')}` : ''}`;
}

function goCommand() {
  if (state.clock.movetime) return `go movetime ${state.clock.movetime}`;
  const spent = performance.now() - state.turnStart;
  const side = last().turn;
  const time = { ...state.time };
  time[side] = Math.max(1, time[side] - spent);
  return `go wtime ${Math.round(time.white)} btime ${Math.round(time.black)} winc ${state.clock.inc} binc ${state.clock.inc}`;
}

function playOptions() {
  setOption('UCI_AnalyseMode', false);
  setOption('MultiPV', 1);
  setOption('UCI_LimitStrength', state.elo > 0);
  if (state.elo > 0) setOption('UCI_Elo', state.elo);
}

function engineMove() {
  playOptions();
  const ply = state.positions.length - 1;
  state.lines = [];
  engine.go(positionCommand(ply), goCommand(), (info) => heardInfo(info, ply), (best) => {
    const pos = last();
    const move = moveFromEngine(pos, best);
    if (!move) {
      state.illegal.push({ fen: fenOf(pos), best });
      state.end = { result: '*', reason: `the engine's move ${best} is not legal here` };
      changed();
      return;
    }
    state.view = state.positions.length - 1;
    playMove(move);
  });
  showStatus();
}

// An info line of the search of the position at ply.
function heardInfo(info, ply) {
  const pos = state.positions[ply];
  if (!pos) return;
  const white = pos.turn === 'white';
  if (info.multipv === 1 && !info.bound) {
    const s = info.score;
    state.scores[ply] = s.mate !== undefined ? { mate: white ? s.mate : -s.mate } : { cp: white ? s.cp : -s.cp };
    if (info.wdl) state.wdl[ply] = white ? info.wdl : [info.wdl[2], info.wdl[1], info.wdl[0]];
  }
  state.lines[info.multipv - 1] = { ...info, ply };
  state.lines.length = Math.min(state.lines.length, Number($('multipv').value) || 1);
  if (ply === state.view || state.mode === 'play') showAnalysis();
}

function analyse() {
  state.lines = [];
  const ply = state.view;
  if (gameEnd(state.positions.slice(0, ply + 1))) {
    engine.stop();
    showAnalysis();
    return;
  }
  setOption('UCI_LimitStrength', false);
  setOption('UCI_AnalyseMode', true);
  setOption('MultiPV', $('multipv').value);
  engine.go(positionCommand(ply), 'go infinite', (info) => heardInfo(info, ply), () => {});
}

// A quick search of every position of the game, for the graph.
async function analyseGame() {
  if (state.mode !== 'analyse' || state.analysingGame) return;
  state.analysingGame = true;
  setOption('UCI_LimitStrength', false);
  setOption('UCI_AnalyseMode', true);
  setOption('MultiPV', 1);
  const button = $('analyse-game');
  for (let ply = 0; ply < state.positions.length && state.analysingGame; ply++) {
    button.textContent = `Analysing ${ply + 1}/${state.positions.length}…`;
    if (gameEnd(state.positions.slice(0, ply + 1))) continue;
    await new Promise((resolve) => {
      engine.go(positionCommand(ply), 'go movetime 200', (info) => heardInfo(info, ply), resolve);
    });
    drawGraph($('graph'), state.scores, state.view, state.positions.length);
  }
  state.analysingGame = false;
  button.textContent = 'Analyse the game';
  changed();
}

// ---- What is shown.

function showMoves() {
  const list = $('moves');
  list.textContent = '';
  const blackFirst = state.positions[0].turn === 'black';
  const first = state.positions[0].fullmoves;
  state.moves.forEach((m, i) => {
    const ply = i + (blackFirst ? 1 : 0);
    if (ply % 2 === 0 || i === 0) {
      const number = document.createElement('span');
      number.className = 'number';
      number.textContent = `${first + Math.floor(ply / 2)}.${ply % 2 ? '..' : ''}`;
      list.append(number);
    }
    const item = document.createElement('span');
    item.className = `move${i + 1 === state.view ? ' current' : ''}`;
    item.textContent = m.san;
    item.dataset.ply = String(i + 1);
    list.append(item);
  });
  if (state.end) {
    const result = document.createElement('span');
    result.className = 'result';
    result.textContent = state.end.result;
    list.append(result);
  }
  list.querySelector('.current')?.scrollIntoView({ block: 'nearest' });
}

$('moves').addEventListener('click', (event) => {
  const ply = event.target.dataset?.ply;
  if (ply !== undefined && state.mode === 'analyse') goTo(Number(ply));
});

function goTo(ply) {
  state.view = Math.max(0, Math.min(ply, state.positions.length - 1));
  changed();
}

document.addEventListener('keydown', (event) => {
  if (state.mode !== 'analyse' || event.target.closest('textarea, input')) return;
  if (event.key === 'ArrowLeft') goTo(state.view - 1);
  else if (event.key === 'ArrowRight') goTo(state.view + 1);
});

function formatScore(score) {
  if (!score) return '';
  if (score.mate !== undefined) return score.mate > 0 ? `#${score.mate}` : `-#${-score.mate}`;
  const pawns = score.cp / 100;
  return `${pawns > 0 ? '+' : ''}${pawns.toFixed(2)}`;
}

// The score in the bar's few pixels: one decimal below ten pawns.
function barScore(score) {
  if (!score || score.mate !== undefined) return formatScore(score);
  const pawns = score.cp / 100;
  return `${pawns > 0 ? '+' : ''}${Math.abs(pawns) < 10 ? pawns.toFixed(1) : Math.round(pawns)}`;
}

const formatClock = (ms) => {
  const s = Math.max(0, ms) / 1000;
  if (s < 10) return `${Math.floor(s / 60)}:${(s % 60).toFixed(1).padStart(4, '0')}`;
  return `${Math.floor(s / 60)}:${String(Math.floor(s % 60)).padStart(2, '0')}`;
};

function playerName(color) {
  if (state.mode === 'analyse') return color === 'white' ? 'White' : 'Black';
  if (color === state.human) return 'You';
  return state.elo > 0 ? `Quoll (rating ${state.elo})` : 'Quoll (full strength)';
}

function showStatus() {
  const status = $('status');
  const pos = last();
  if (state.end) status.textContent = `${state.end.result}: ${state.end.reason}`;
  else if (state.mode === 'analyse') status.textContent = 'Analysis: move freely, or step through the game with ← →';
  else if (enginesTurn()) status.textContent = 'Quoll is thinking…';
  else status.textContent = `Your move (${pos.turn})`;
  status.dataset.end = state.end ? state.end.result : '';
  const top = ground.state.orientation === 'white' ? 'black' : 'white';
  const bottom = top === 'white' ? 'black' : 'white';
  for (const [id, color] of [['top', top], ['bottom', bottom]]) {
    $(`${id}-name`).textContent = playerName(color);
    $(`${id}-clock`).dataset.color = color;
  }
  showClocks();
}

function showClocks() {
  for (const id of ['top-clock', 'bottom-clock']) {
    const el = $(id);
    const color = el.dataset.color;
    if (state.mode !== 'play' || state.clock.movetime) {
      el.textContent = state.mode === 'play' ? `${state.clock.movetime / 1000} s a move` : '';
      el.classList.remove('running');
      continue;
    }
    const running = !state.end && last().turn === color;
    const left = state.time[color] - (running ? performance.now() - state.turnStart : 0);
    el.textContent = formatClock(left);
    el.classList.toggle('running', running);
    if (running && left <= 0) {
      state.time[color] = 0;
      flagFell(color);
      changed();
    }
  }
}
setInterval(showClocks, 100);

function showAnalysis() {
  const box = $('lines');
  box.textContent = '';
  for (const line of state.lines) {
    // Only the lines of the position searched now (a take-back may have removed it).
    if (!line || !state.positions[line.ply]) continue;
    const row = document.createElement('div');
    row.className = 'line';
    const pos = state.positions[line.ply];
    const white = pos.turn === 'white';
    const score = line.score.mate !== undefined ? { mate: white ? line.score.mate : -line.score.mate }
      : { cp: white ? line.score.cp : -line.score.cp };
    const wdl = line.wdl ? (white ? line.wdl : [line.wdl[2], line.wdl[1], line.wdl[0]]) : null;
    row.innerHTML = '<span class="score"></span><span class="depth"></span><span class="wdl"></span><span class="pv"></span>';
    row.querySelector('.score').textContent = formatScore(score);
    row.querySelector('.depth').textContent = `depth ${line.depth}`;
    row.querySelector('.wdl').textContent = wdl ? `W ${(wdl[0] / 10).toFixed(1)}% D ${(wdl[1] / 10).toFixed(1)}% L ${(wdl[2] / 10).toFixed(1)}%` : '';
    row.querySelector('.pv').textContent = pvSan(pos, line.pv);
    box.append(row);
  }
  const ply = state.mode === 'play' ? state.positions.length - 1 : state.view;
  const score = state.scores[ply] ?? nearestScore(ply);
  const share = whiteShare(score, state.wdl[ply]);
  $('eval-white').style.height = `${(share * 100).toFixed(1)}%`;
  $('eval-text').textContent = barScore(score);
  drawGraph($('graph'), state.scores, state.view, state.positions.length);
  const best = state.lines[0];
  ground.setAutoShapes(best && best.ply === state.view && best.pv[0]
    ? [{ orig: best.pv[0].slice(0, 2), dest: best.pv[0].slice(2, 4), brush: 'paleBlue' }] : []);
}

function nearestScore(ply) {
  for (let p = ply; p >= 0; p--) if (state.scores[p]) return state.scores[p];
  return null;
}

// A line of the engine in SAN, as far as its moves are legal.
function pvSan(pos, pv) {
  const words = [];
  let p = pos;
  for (const text of pv.slice(0, 12)) {
    const move = moveFromEngine(p, text);
    if (!move) break;
    const number = p.turn === 'white' ? `${p.fullmoves}. ` : words.length === 0 ? `${p.fullmoves}... ` : '';
    words.push(number + san(p, move));
    p = afterMove(p, move);
  }
  return words.join(' ');
}

function pgnOfGame() {
  const today = new Date();
  const date = `${today.getFullYear()}.${String(today.getMonth() + 1).padStart(2, '0')}.${String(today.getDate()).padStart(2, '0')}`;
  const result = state.end ? state.end.result : '*';
  const headers = {
    Event: state.mode === 'play' ? 'Game against Quoll' : 'Analysis',
    Site: 'Quoll in a browser',
    Date: date,
    White: playerName('white'),
    Black: playerName('black'),
    Result: result,
  };
  if (state.mode === 'play' && !state.clock.movetime) {
    headers.TimeControl = `${state.clock.base / 1000}+${state.clock.inc / 1000}`;
  }
  if (state.end) headers.Termination = state.end.reason;
  return writePgn({ headers, startFen: state.startFen, chess960: state.chess960, sans: state.moves.map((m) => m.san), result });
}

// ---- The controls.

function startFrom(startFen, positions, moves, { chess960, end = null } = {}) {
  engine.stop();
  state.analysingGame = false;
  state.startFen = startFen;
  state.chess960 = chess960;
  state.positions = positions;
  state.moves = moves;
  state.view = positions.length - 1;
  state.scores = [];
  state.wdl = [];
  state.lines = [];
  state.end = end;
  engine.send('ucinewgame');
  setOption('UCI_Chess960', state.chess960);
  ground.set({ orientation: state.mode === 'play' ? state.human : ground.state.orientation });
  changed();
}

function newGame() {
  state.human = $('side').value === 'random' ? (Math.random() < 0.5 ? 'white' : 'black') : $('side').value;
  state.elo = Number($('level').value);
  state.clock = CLOCKS[$('clock').value];
  state.time = { white: state.clock.base || 0, black: state.clock.base || 0 };
  state.turnStart = performance.now();
  const chess960 = $('chess960').checked;
  let fen = INITIAL_FEN;
  if (chess960) {
    const asked = $('chess960-number').value.trim();
    const n = asked === '' ? Math.floor(Math.random() * 960) : Math.max(0, Math.min(959, Number(asked) | 0));
    $('chess960-number').placeholder = String(n);
    fen = chess960Fen(n);
  }
  startFrom(fen, [positionFromFen(fen)], [], { chess960 });
}

function takeBack() {
  if (state.moves.length === 0) return;
  engine.stop();
  state.analysingGame = false;
  // Back to the last position where it was the player's turn.
  let plies = 1;
  if (state.mode === 'play' && last().turn === state.human && state.moves.length >= 2) plies = 2;
  state.positions.length -= plies;
  state.moves.length -= plies;
  state.scores.length = Math.min(state.scores.length, state.positions.length);
  state.wdl.length = Math.min(state.wdl.length, state.positions.length);
  state.view = state.positions.length - 1;
  state.lines = [];
  state.end = null;
  state.turnStart = performance.now();
  if (state.mode === 'play' && last().turn !== state.human) {
    // The engine's first move of the game: the player takes over its side.
    state.human = last().turn;
    ground.set({ orientation: state.human });
  }
  changed();
}

function setMode(mode) {
  if (state.mode === mode) return;
  engine.stop();
  state.mode = mode;
  document.body.dataset.mode = mode;
  if (mode === 'play') {
    // The game goes on from the position on the board, the player to move.
    state.positions.length = state.view + 1;
    state.moves.length = state.view;
    state.human = current().turn;
    state.end = gameEnd(state.positions);
    state.time = { white: state.clock.base || 0, black: state.clock.base || 0 };
    state.turnStart = performance.now();
    ground.set({ orientation: state.human });
  }
  for (const b of document.querySelectorAll('[data-mode-button]')) b.classList.toggle('active', b.dataset.modeButton === mode);
  changed();
}

function loadFen() {
  const pos = positionFromFen($('fen').value);
  if (!pos) {
    $('fen-error').textContent = 'Not a legal position (FEN)';
    return;
  }
  $('fen-error').textContent = '';
  const fen = fenOf(pos);
  if (state.mode === 'play') {
    state.time = { white: state.clock.base || 0, black: state.clock.base || 0 };
    state.turnStart = performance.now();
  }
  startFrom(fen, [pos], [], { chess960: state.chess960 || $('chess960').checked });
}

function loadPgn() {
  try {
    const game = readPgn($('pgn').value);
    $('pgn-error').textContent = '';
    const result = game.headers.get('Result');
    const end = gameEnd(game.positions) || (result && result !== '*' ? { result, reason: 'as the PGN says' } : null);
    if (state.mode !== 'analyse') {
      state.mode = 'analyse';
      document.body.dataset.mode = 'analyse';
      for (const b of document.querySelectorAll('[data-mode-button]')) b.classList.toggle('active', b.dataset.modeButton === 'analyse');
    }
    const moves = game.moves.map((m, i) => ({ ...m, uci: engineUci(game.positions[i], m.move, game.chess960) }));
    startFrom(game.startFen, game.positions, moves, { chess960: game.chess960, end });
  } catch (error) {
    $('pgn-error').textContent = `This PGN cannot be read: ${error.message}`;
  }
}

$('new-game').addEventListener('click', newGame);
$('take-back').addEventListener('click', takeBack);
$('flip').addEventListener('click', () => {
  ground.toggleOrientation();
  showStatus();
});
$('level').addEventListener('change', () => {
  state.elo = Number($('level').value);
  showStatus();
});
$('multipv').addEventListener('change', () => state.mode === 'analyse' && analyse());
$('set-fen').addEventListener('click', loadFen);
$('load-pgn').addEventListener('click', loadPgn);
$('copy-pgn').addEventListener('click', async () => {
  $('pgn').value = pgnOfGame();
  $('pgn').select();
  try {
    await navigator.clipboard.writeText($('pgn').value);
  } catch {
    document.execCommand?.('copy');
  }
});
$('analyse-game').addEventListener('click', analyseGame);
$('graph').addEventListener('click', (event) => {
  if (state.mode !== 'analyse' || state.positions.length < 2) return;
  const box = event.currentTarget.getBoundingClientRect();
  goTo(Math.round(((event.clientX - box.left) / box.width) * (state.positions.length - 1)));
});
for (const b of document.querySelectorAll('[data-mode-button]')) b.addEventListener('click', () => setMode(b.dataset.modeButton));

// ---- The engine starts.

engine.worker.onerror = (event) => {
  $('status').textContent = `The engine could not start: ${event.message || 'its files did not load'}`;
};

engine.onLine = (line) => {
  if (metrics.firstLine === null) metrics.firstLine = performance.now();
  const log = $('engine-log');
  log.textContent = (log.textContent + line + '\n').slice(-6000);
};

(async () => {
  $('status').textContent = 'Starting the engine…';
  engine.send('uci');
  await engine.expect('uciok');
  metrics.uciok = performance.now();
  setOption('UCI_ShowWDL', true);
  engine.send('isready');
  await engine.expect('readyok');
  $('engine-ready').textContent = `Engine ready in ${Math.round(metrics.uciok)} ms`;
  document.body.dataset.engine = 'ready';
  newGame();
})();

// For the browser test and the curious: the page's state and its engine.
window.quollPage = { state, engine, metrics, ground, newGame, takeBack, setMode, fenOf, current };
