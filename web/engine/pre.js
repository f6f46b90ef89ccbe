// The engine's input queue, read by src/frontend/js_input.cpp. Whoever runs
// the engine (the page's worker, or node/uci.js for a GUI) sends it UCI lines
// with Module.sendLine and ends the input with Module.endInput; its answers
// come out line by line through Module.print.
Module.quollInput = (() => {
  const input = { lines: [], ended: false, wake: null };
  const wakeUp = () => {
    const wake = input.wake;
    input.wake = null;
    if (wake) wake();
  };
  // A turn of the event loop that is not held back the way a nested
  // setTimeout is.
  let nextTurn;
  if (typeof setImmediate === 'function') {
    nextTurn = (resume) => setImmediate(resume);
  } else {
    const channel = new MessageChannel();
    const waiting = [];
    channel.port1.onmessage = () => waiting.shift()();
    nextTurn = (resume) => {
      waiting.push(resume);
      channel.port2.postMessage(0);
    };
  }
  input.push = (text) => {
    if (input.ended) return;
    const lines = String(text).split('\n');
    if (lines.length > 1 && lines[lines.length - 1] === '') lines.pop();
    for (const line of lines) input.lines.push(line);
    wakeUp();
  };
  input.end = () => {
    input.ended = true;
    wakeUp();
  };
  input.waitForInput = () =>
    input.lines.length > 0 || input.ended ? Promise.resolve() : new Promise((resolve) => (input.wake = resolve));
  input.turn = () => new Promise((resolve) => nextTurn(resolve));
  return input;
})();
Module.sendLine = (text) => Module.quollInput.push(text);
Module.endInput = () => Module.quollInput.end();
