// The engine as the page talks to it: UCI lines to its worker and back.
// Each go is answered by one bestmove, in order; a search the page no longer
// wants (stopped for a new position) has its lines passed over.

// The parts of an info line that the page shows, or null for other info lines.
export function parseInfo(line) {
  const words = line.split(/\s+/);
  if (words[0] !== 'info') return null;
  const info = { multipv: 1 };
  for (let i = 1; i < words.length; i++) {
    const w = words[i];
    if (w === 'depth' || w === 'seldepth' || w === 'multipv' || w === 'nodes' || w === 'nps' || w === 'time') {
      info[w] = Number(words[++i]);
    } else if (w === 'score') {
      const kind = words[++i];
      const value = Number(words[++i]);
      info.score = kind === 'mate' ? { mate: value } : { cp: value };
      if (words[i + 1] === 'lowerbound' || words[i + 1] === 'upperbound') info.bound = words[++i];
    } else if (w === 'wdl') {
      info.wdl = [Number(words[i + 1]), Number(words[i + 2]), Number(words[i + 3])];
      i += 3;
    } else if (w === 'pv') {
      info.pv = words.slice(i + 1);
      break;
    } else if (w === 'string' || w === 'currmove') {
      return null;
    }
  }
  return info.depth !== undefined && info.score && info.pv ? info : null;
}

export class Engine {
  constructor(workerUrl) {
    this.worker = new Worker(workerUrl);
    this.searches = [];  // each go sent and not yet answered, oldest first
    this.waitingFor = [];  // { word, resolve } for uciok and readyok
    this.log = [];   // the recent lines both ways
    this.sent = [];  // every line sent
    this.onLine = null;  // every line, for the page's log
    this.worker.onmessage = (event) => this.heard(String(event.data));
  }

  send(line) {
    this.log.push(`> ${line}`);
    this.sent.push(line);
    this.worker.postMessage(line);
  }

  // Resolves at the next line that starts with word (uciok, readyok).
  expect(word) {
    return new Promise((resolve) => this.waitingFor.push({ word, resolve }));
  }

  setOption(name, value) {
    this.send(`setoption name ${name}${value === undefined ? '' : ` value ${value}`}`);
  }

  get searching() {
    return this.searches.some((s) => !s.cancelled);
  }

  // Searches position (a UCI position command) with the go line; onInfo
  // hears the search's info lines, onBest its bestmove. A search still
  // running is stopped first and its answer passed over.
  go(position, goLine, onInfo, onBest) {
    this.stop();
    const search = { onInfo, onBest, cancelled: false };
    this.searches.push(search);
    this.send(position);
    this.send(goLine);
    return search;
  }

  stop() {
    const running = this.searches.filter((s) => !s.cancelled);
    if (running.length === 0) return;
    for (const s of running) s.cancelled = true;
    this.send('stop');
  }

  heard(line) {
    this.log.push(line);
    if (this.log.length > 4000) this.log.splice(0, 2000);
    if (this.onLine) this.onLine(line);
    const head = this.searches[0];
    if (line.startsWith('bestmove')) {
      this.searches.shift();
      if (head && !head.cancelled) head.onBest(line.split(/\s+/)[1]);
      return;
    }
    if (line.startsWith('info')) {
      if (head && !head.cancelled && head.onInfo) {
        const info = parseInfo(line);
        if (info) head.onInfo(info);
      }
      return;
    }
    const word = line.split(/\s+/)[0];
    const at = this.waitingFor.findIndex((w) => w.word === word);
    if (at >= 0) this.waitingFor.splice(at, 1)[0].resolve(line);
  }
}
