// The WebAssembly engine of web/dist under Node.js (web/engine/quoll-wasm),
// spoken to over standard input and output as a GUI speaks to it: its one
// thread must still hear stop, isready, ponderhit and quit while it searches.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { dirname, join } from 'node:path';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const program = join(here, '..', 'engine', 'quoll-wasm');

// The engine as a process: lines in, lines out, and a wait for a line.
function start() {
  const child = spawn(program, [], { stdio: ['pipe', 'pipe', 'inherit'] });
  const lines = [];
  const waiters = [];
  let cursor = 0;  // the lines before it were looked at by an earlier expect
  let partial = '';
  child.stdout.setEncoding('utf8');
  child.stdout.on('data', (chunk) => {
    const parts = (partial + chunk).split('\n');
    partial = parts.pop();
    for (const line of parts) {
      lines.push(line);
      const w = waiters[0];
      if (w && w.pattern.test(line)) {
        waiters.shift();
        cursor = lines.length;
        w.resolve({ line, at: Date.now() });
      }
    }
  });
  const exited = new Promise((resolve) => child.on('exit', (code) => resolve(code)));
  return {
    lines,
    exited,
    send: (line) => child.stdin.write(`${line}\n`),
    end: () => child.stdin.end(),
    // The next line, after the one the last expect found, that matches.
    expect: (pattern, ms = 20000) => {
      const at = lines.findIndex((l, i) => i >= cursor && pattern.test(l));
      if (at >= 0) {
        cursor = at + 1;
        return Promise.resolve({ line: lines[at], at: Date.now() });
      }
      return new Promise((resolve, reject) => {
        const timer = setTimeout(() => reject(new Error(`no line ${pattern} within ${ms} ms`)), ms);
        waiters.push({ pattern, resolve: (v) => (clearTimeout(timer), resolve(v)) });
      });
    },
    kill: () => child.kill(),
  };
}

test('stop, isready and ponderhit are heard while the one thread searches', { timeout: 30000 }, async () => {
  const engine = start();
  try {
    engine.send('uci');
    await engine.expect(/^uciok$/);
    assert.match(engine.lines.join('\n'), /^option name Threads type spin default 1 min 1 max 1$/m);
    engine.send('position startpos');
    engine.send('go infinite');
    await engine.expect(/^info depth 8 /);
    engine.send('isready');
    await engine.expect(/^readyok$/, 1000);
    const stopped = Date.now();
    engine.send('stop');
    const { line, at } = await engine.expect(/^bestmove /, 2000);
    assert.match(line, /^bestmove [a-h][1-8][a-h][1-8]/);
    assert.ok(at - stopped < 500, `bestmove ${at - stopped} ms after stop`);

    // A ponder search turns into a normal one at ponderhit and answers on its clock.
    engine.send('position startpos moves e2e4');
    engine.send('go ponder wtime 3000 btime 3000');
    await engine.expect(/^info depth 5 /);
    engine.send('ponderhit');
    await engine.expect(/^bestmove .* ponder /, 3000);
    engine.send('quit');
    assert.equal(await engine.exited, 0);
  } finally {
    engine.kill();
  }
});

test('a long position line, quit during a search, and the end of input', { timeout: 30000 }, async () => {
  const engine = start();
  try {
    // 96,000 plies of knights out and back, then e2e4: black to move.
    engine.send(`position startpos moves ${Array(24000).fill('g1f3 g8f6 f3g1 f6g8').join(' ')} e2e4`);
    engine.send('go depth 2');
    const { line } = await engine.expect(/^bestmove /);
    assert.match(line, /^bestmove [a-h][78]/);
    engine.send('go infinite');
    await engine.expect(/^info depth 6 /);
    engine.send('quit');
    assert.equal(await engine.exited, 0);
    // quit ends the search with the answer it has, then the engine.
    assert.equal(engine.lines.filter((l) => l.startsWith('bestmove')).length, 2);
  } finally {
    engine.kill();
  }
  // The input ends during a search with a limit of its own: it still answers.
  const piped = start();
  piped.send('position startpos');
  piped.send('go depth 7');
  piped.end();
  await piped.expect(/^bestmove /);
  assert.equal(await piped.exited, 0);
});
