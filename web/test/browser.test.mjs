// The page in a real browser: Chromium (the one on PATH, or QUOLL_CHROMIUM)
// driven by playwright-core against web/dist served on loopback. A person's
// clicks on the board and the controls; the page's own state is read only
// to check what it shows.
//
//   web/build.sh && node --test web/test/
//
// QUOLL_SHOTS=folder also keeps screenshots of the game and the analysis.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import http from 'node:http';
import { dirname, extname, join } from 'node:path';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { Chess } from 'chessops/chess';
import { makeFen } from 'chessops/fen';
import { parsePgn, startingPosition } from 'chessops/pgn';
import { parseSan } from 'chessops/san';

const here = dirname(fileURLToPath(import.meta.url));
const dist = join(here, '..', 'dist');
const reference = join(here, 'reference-board.png');
const shots = process.env.QUOLL_SHOTS;

// The position of the screenshot check, and the one it must not match.
const SHOT_FEN = 'r1bqk2r/pppp1ppp/2n2n2/2b1p3/2B1P3/3P1N2/PPP2PPP/RNBQK2R w KQkq - 1 5';

function findChromium() {
  if (process.env.QUOLL_CHROMIUM) return process.env.QUOLL_CHROMIUM;
  for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
    try {
      return execFileSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' }).trim();
    } catch {
      // not this one
    }
  }
  return null;
}

const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.wasm': 'application/wasm', '.map': 'application/json' };

function serve() {
  const server = http.createServer((req, res) => {
    let path = join(dist, decodeURIComponent(new URL(req.url, 'http://localhost').pathname));
    if (path.endsWith('/')) path += 'index.html';
    if (!path.startsWith(dist) || !existsSync(path)) {
      res.writeHead(404);
      res.end();
      return;
    }
    res.writeHead(200, { 'content-type': TYPES[extname(path)] || 'application/octet-stream' });
    res.end(readFileSync(path));
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

let browser;
let server;
let page;
const pageErrors = [];

before(async () => {
  assert.ok(existsSync(join(dist, 'engine', 'quoll.wasm')), 'web/dist is built (web/build.sh)');
  const executablePath = findChromium();
  assert.ok(executablePath, 'a chromium on PATH or in QUOLL_CHROMIUM');
  server = await serve();
  browser = await chromium.launch({
    executablePath,
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
  });
  page = await browser.newPage({ viewport: { width: 1280, height: 900 } });
  page.on('pageerror', (error) => pageErrors.push(error.stack || error.message));
  page.on('requestfailed', (request) => pageErrors.push(`request failed: ${request.url()}`));
  // The page works without a network: everything it loads comes from its own folder.
  page.on('request', (request) => {
    const url = request.url();
    if (!url.startsWith(`http://127.0.0.1:${server.address().port}/`) && !url.startsWith('data:')) pageErrors.push(`loaded from elsewhere: ${url}`);
  });
});

after(async () => {
  await browser?.close();
  server?.close();
});

const state = (expression) => page.evaluate(expression);
const engineLog = () => state(() => window.quollPage.engine.log.join('\n'));
const sentLines = () => state(() => window.quollPage.engine.sent.join('\n'));

// The centre of a square of the board on the screen.
async function squareCentre(square) {
  const box = await page.locator('#board cg-board').boundingBox();
  const orientation = await state(() => window.quollPage.ground.state.orientation);
  const file = square.charCodeAt(0) - 97;
  const rank = square.charCodeAt(1) - 49;
  const col = orientation === 'white' ? file : 7 - file;
  const row = orientation === 'white' ? 7 - rank : rank;
  return { x: box.x + ((col + 0.5) * box.width) / 8, y: box.y + ((row + 0.5) * box.height) / 8 };
}

// A move made as a person makes it: a click on the piece, one on its target,
// and the queen when the promotion choice comes up.
async function clickMove(orig, dest) {
  for (const square of [orig, dest]) {
    const { x, y } = await squareCentre(square);
    await page.mouse.click(x, y);
  }
  if (await page.locator('#promotion').isVisible()) await page.click('#promotion [data-role="queen"]');
}

// The pieces as the board's DOM places them: square name to 'wK' and so on.
const boardPieces = async () => {
  await page.waitForTimeout(300);  // the board's animation ends
  return state(() => {
    const pieces = {};
    for (const el of document.querySelectorAll('#board cg-board piece')) {
      if (el.classList.contains('ghost') || el.classList.contains('fading')) continue;
      const color = el.classList.contains('white') ? 'w' : 'b';
      const role = ['king', 'queen', 'rook', 'bishop', 'knight', 'pawn'].find((r) => el.classList.contains(r));
      pieces[el.cgKey] = color + (role === 'knight' ? 'N' : role[0].toUpperCase());
    }
    return pieces;
  });
};

function piecesOfFen(fen) {
  const pieces = {};
  fen.split(' ')[0].split('/').forEach((row, r) => {
    let file = 0;
    for (const c of row) {
      if (/\d/.test(c)) {
        file += Number(c);
        continue;
      }
      const square = String.fromCharCode(97 + file) + String(8 - r);
      pieces[square] = (c === c.toUpperCase() ? 'w' : 'b') + c.toUpperCase();
      file += 1;
    }
  });
  return pieces;
}

// The share of pixels of two PNG screenshots (as data URLs) that differ by
// more than a small amount in any channel, measured in the page's canvas.
const pixelDifference = (a, b) =>
  page.evaluate(
    async ([first, second]) => {
      const load = (src) => new Promise((resolve, reject) => {
        const img = new Image();
        img.onload = () => resolve(img);
        img.onerror = reject;
        img.src = src;
      });
      const [x, y] = await Promise.all([load(first), load(second)]);
      if (x.width !== y.width || x.height !== y.height) return 1;
      const pixels = (img) => {
        const canvas = document.createElement('canvas');
        canvas.width = img.width;
        canvas.height = img.height;
        const context = canvas.getContext('2d');
        context.drawImage(img, 0, 0);
        return context.getImageData(0, 0, img.width, img.height).data;
      };
      const p = pixels(x);
      const q = pixels(y);
      let differing = 0;
      for (let i = 0; i < p.length; i += 4) {
        if (Math.abs(p[i] - q[i]) > 24 || Math.abs(p[i + 1] - q[i + 1]) > 24 || Math.abs(p[i + 2] - q[i + 2]) > 24) differing++;
      }
      return differing / (p.length / 4);
    },
    [a, b],
  );

const dataUrl = (png) => `data:image/png;base64,${png.toString('base64')}`;

async function choose(id, value) {
  await page.selectOption(`#${id}`, value);
}

async function waitUntilIdle() {
  await page.waitForFunction(() => !window.quollPage.engine.searching);
}

test('the page loads and its engine answers uciok', async () => {
  await page.goto(`http://127.0.0.1:${server.address().port}/`);
  await page.waitForFunction(() => document.body.dataset.engine === 'ready', null, { timeout: 30000 });
  const log = await engineLog();
  assert.match(log, /^uciok$/m);
  assert.match(log, /^option name UCI_Elo type spin/m);
  const metrics = await state(() => window.quollPage.metrics);
  console.log(`# page load to the engine's first line ${Math.round(metrics.firstLine)} ms, to uciok ${Math.round(metrics.uciok)} ms`);
  assert.deepEqual(pageErrors, []);
});

test('a game at a fast clock is played to its end with legal moves only', { timeout: 240000 }, async () => {
  await choose('side', 'white');
  await choose('level', '0');
  await choose('clock', '1+0');
  await page.click('#new-game');
  // The player moves at random, at once; Quoll answers at full strength on
  // its own clock of a minute.
  let seed = 12345;
  const random = (n) => {
    seed = (seed * 1103515245 + 12345) % 2147483648;
    return seed % n;
  };
  let shotTaken = false;
  for (;;) {
    await page.waitForFunction(
      () => document.querySelector('#status').dataset.end || window.quollPage.ground.state.movable.color === 'white',
      null,
      { timeout: 90000 },
    );
    if (await state(() => document.querySelector('#status').dataset.end)) break;
    const dests = await state(() => [...window.quollPage.ground.state.movable.dests].map(([o, d]) => [o, d]));
    const [orig, targets] = dests[random(dests.length)];
    const plies = await state(() => window.quollPage.state.moves.length);
    await clickMove(orig, targets[random(targets.length)]);
    await page.waitForFunction((n) => window.quollPage.state.moves.length > n, plies);
    if (shots && !shotTaken && plies >= 16) {
      mkdirSync(shots, { recursive: true });
      await page.waitForTimeout(300);
      await page.screenshot({ path: join(shots, 'game-view.png') });
      shotTaken = true;
    }
  }
  const game = await state(() => ({ ...window.quollPage.state, positions: undefined, ground: undefined }));
  assert.deepEqual(game.illegal, []);
  assert.notEqual(game.end.result, '*');
  // Every move of the PGN the page gives is legal, and the result is there.
  const pgn = await page.inputValue('#pgn');
  assert.match(pgn, new RegExp(`\\[Result "${game.end.result.replace('/', '\\/')}"\\]`));
  const parsed = parsePgn(pgn)[0];
  let pos = startingPosition(parsed.headers).unwrap();
  let count = 0;
  for (const node of parsed.moves.mainline()) {
    const move = parseSan(pos, node.san);
    assert.ok(move, `move ${count + 1} (${node.san}) is legal`);
    pos.play(move);
    count++;
  }
  assert.equal(count, game.moves.length);
  assert.ok(!/ran out of time/.test(game.end.reason) || game.end.reason.startsWith('white'), `Quoll never loses on time: ${game.end.reason}`);
  assert.match(await sentLines(), /^setoption name UCI_LimitStrength value false$/m);
  console.log(`# the game: ${count} plies, ${game.end.result} by ${game.end.reason}`);
});

test('a level is set, and take-back returns to the player\'s move', async () => {
  await choose('clock', '5+0');
  await choose('side', 'white');
  await choose('level', '1400');
  await page.click('#new-game');
  await clickMove('e2', 'e4');
  await page.waitForFunction(() => window.quollPage.state.moves.length === 2, null, { timeout: 30000 });
  const sent = await sentLines();
  assert.match(sent, /^setoption name UCI_LimitStrength value true$/m);
  assert.match(sent, /^setoption name UCI_Elo value 1400$/m);
  assert.match(await page.textContent('#top-name'), /rating 1400/);
  await clickMove('g1', 'f3');
  await page.waitForFunction(() => window.quollPage.state.moves.length === 4, null, { timeout: 30000 });
  const afterTwo = await state(() => window.quollPage.state.moves.map((m) => m.uci));
  await page.click('#take-back');
  await waitUntilIdle();
  const moves = await state(() => window.quollPage.state.moves.map((m) => m.uci));
  assert.deepEqual(moves, afterTwo.slice(0, 2));
  const fen = await page.inputValue('#fen');
  assert.equal(fen.split(' ')[1], 'w');
  assert.deepEqual(await boardPieces(), piecesOfFen(fen));
  // While Quoll thinks, take-back takes the player's move back and Quoll's
  // answer to it is never played (at full strength, which uses its time).
  await choose('level', '0');
  await choose('clock', 'move3');
  await page.click('#new-game');
  await clickMove('d2', 'd4');
  await page.waitForFunction(() => window.quollPage.engine.searching);
  await page.click('#take-back');
  await page.waitForTimeout(3500);
  assert.equal(await state(() => window.quollPage.state.moves.length), 0);
  assert.deepEqual(await boardPieces(), piecesOfFen('rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR'));
});

test('a promotion asks for the piece and plays the one chosen', async () => {
  await choose('side', 'white');
  await page.click('#new-game');
  await page.fill('#fen', '8/P6k/8/8/8/8/7P/K7 w - - 0 1');
  await page.click('#set-fen');
  for (const square of ['a7', 'a8']) {
    const { x, y } = await squareCentre(square);
    await page.mouse.click(x, y);
  }
  await page.waitForSelector('#promotion:not([hidden])');
  await page.click('#promotion [data-role="knight"]');
  assert.equal(await state(() => window.quollPage.state.moves[0].san), 'a8=N');
  assert.equal(await state(() => window.quollPage.state.moves[0].uci), 'a7a8n');
  assert.equal((await boardPieces()).a8, 'wN');
  await page.waitForFunction(() => window.quollPage.state.moves.length === 2, null, { timeout: 30000 });
});

const PASTED = `[Event "Pasted"]
[White "A"]
[Black "B"]
[Result "1-0"]

1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 4. Ba4 Nf6 5. O-O Be7 6. Re1 b5 7. Bb3 d6 8. c3 O-O
9. h3 Nb8 10. d4 Nbd7 1-0`;

test('a pasted PGN is analysed: lines, scores, the bar and the graph update', { timeout: 120000 }, async () => {
  await page.fill('#pgn', PASTED);
  await page.click('#load-pgn');
  assert.equal(await page.textContent('#pgn-error'), '');
  assert.equal(await state(() => document.body.dataset.mode), 'analyse');
  assert.equal(await state(() => window.quollPage.state.moves.length), 20);
  const expected = (() => {
    const pos = Chess.default();
    for (const s of 'e4 e5 Nf3 Nc6 Bb5 a6 Ba4 Nf6 O-O Be7 Re1 b5 Bb3 d6 c3 O-O h3 Nb8 d4 Nbd7'.split(' ')) pos.play(parseSan(pos, s));
    return makeFen(pos.toSetup());
  })();
  assert.equal(await page.inputValue('#fen'), expected);
  assert.deepEqual(await boardPieces(), piecesOfFen(expected));
  assert.equal(await page.locator('#moves .move').last().textContent(), 'Nbd7');
  assert.equal(await page.textContent('#moves .result'), '1-0');

  // Three lines that deepen while the engine analyses.
  await page.waitForFunction(() => document.querySelectorAll('#lines .line').length === 3, null, { timeout: 20000 });
  const depthOf = () => state(() => Math.min(...window.quollPage.state.lines.map((l) => l.depth)));
  const first = await depthOf();
  await page.waitForFunction((d) => Math.min(...window.quollPage.state.lines.map((l) => l.depth)) > d, first, { timeout: 30000 });
  const text = await page.textContent('#lines');
  assert.match(text, /depth \d+/);
  assert.match(text, /W [\d.]+% D [\d.]+% L [\d.]+%/);
  assert.match(text, /[+-]\d+\.\d\d|#/);
  assert.notEqual(await page.getAttribute('#eval-white', 'style'), null);

  // Stepping back a move analyses that position.
  await page.click('#moves .move[data-ply="19"]');
  await page.waitForFunction(() => window.quollPage.state.lines.length > 0 && window.quollPage.state.lines[0].ply === 19, null, { timeout: 20000 });
  await page.keyboard.press('ArrowRight');

  // The whole game for the graph.
  await page.click('#analyse-game');
  await page.waitForFunction(() => !window.quollPage.state.analysingGame, null, { timeout: 60000 });
  assert.ok(Number(await page.getAttribute('#graph', 'data-points')) >= 20);
  await page.waitForFunction(() => document.querySelectorAll('#lines .line').length === 3, null, { timeout: 20000 });
  await page.waitForTimeout(1500);
  if (shots) await page.screenshot({ path: join(shots, 'analysis-view.png') });

  // A PGN that cannot be read says so and keeps the game.
  await page.fill('#pgn', '1. e4 e5 2. Ke3 Nf6 *');
  await page.click('#load-pgn');
  assert.match(await page.textContent('#pgn-error'), /cannot be read/);
  assert.equal(await state(() => window.quollPage.state.moves.length), 20);
});

test('the nodes a second in the page', { timeout: 60000 }, async () => {
  await page.click('[data-mode-button="play"]');
  await waitUntilIdle();
  const nps = await state(() => new Promise((resolve) => {
    const { engine } = window.quollPage;
    let last = 0;
    engine.go('position startpos', 'go movetime 4000', (info) => (last = info.nps || last), () => resolve(last));
  }));
  console.log(`# the page's engine: ${nps} nodes a second (go movetime 4000 from the start position)`);
  assert.ok(nps > 0);
});

test('a Chess960 game starts from its array and the engine plays it', { timeout: 60000 }, async () => {
  await choose('side', 'black');
  await choose('clock', 'move1');
  await page.check('#chess960');
  await page.fill('#chess960-number', '0');
  await page.click('#new-game');
  await page.waitForFunction(() => window.quollPage.state.moves.length === 1, null, { timeout: 20000 });
  const sent = await sentLines();
  assert.match(sent, /^setoption name UCI_Chess960 value true$/m);
  assert.match(sent, /^position fen bbqnnrkr\/pppppppp\/8\/8\/8\/8\/PPPPPPPP\/BBQNNRKR w KQkq - 0 1$/m);
  assert.equal(await state(() => window.quollPage.ground.state.orientation), 'black');
  await page.uncheck('#chess960');
});

test('a screenshot of a position matches the expected board', { timeout: 60000 }, async () => {
  await choose('side', 'white');
  await choose('clock', '5+0');
  await page.click('#new-game');
  await page.fill('#fen', SHOT_FEN);
  await page.click('#set-fen');
  await page.mouse.move(0, 0);
  await page.waitForTimeout(400);
  assert.deepEqual(await boardPieces(), piecesOfFen(SHOT_FEN));
  const shot = await page.locator('#board').screenshot();
  // QUOLL_UPDATE_REFERENCE=1 records a new reference, to be looked at before it is committed.
  if (process.env.QUOLL_UPDATE_REFERENCE) writeFileSync(reference, shot);
  const expected = readFileSync(reference);
  const difference = await pixelDifference(dataUrl(shot), dataUrl(expected));
  assert.ok(difference < 0.02, `${(difference * 100).toFixed(2)} % of the board's pixels differ from the reference`);
  // One move changes the picture well beyond the tolerance.
  await clickMove('e1', 'g1');
  await page.waitForFunction(() => window.quollPage.state.moves.length >= 1);
  await page.mouse.move(0, 0);
  await page.waitForTimeout(400);
  const moved = await page.locator('#board').screenshot();
  const afterMove = await pixelDifference(dataUrl(moved), dataUrl(expected));
  console.log(`# board screenshot: ${(difference * 100).toFixed(2)} % of pixels off the reference, ${(afterMove * 100).toFixed(2)} % after a move`);
  assert.ok(afterMove > 0.02 * 1.5);
  assert.deepEqual(pageErrors, []);
});

test('the FEN box refuses a position that cannot be played and keeps the game', async () => {
  const before = await page.inputValue('#pgn');
  await page.fill('#fen', '8/8/8/8/8/8/8/8 w - - 0 1');
  await page.click('#set-fen');
  assert.match(await page.textContent('#fen-error'), /Not a legal position/);
  assert.equal(await page.inputValue('#pgn'), before);
});
