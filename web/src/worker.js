// The page's engine: Quoll in WebAssembly on this worker's one thread. The
// page posts UCI lines to it and gets the engine's lines back, one message
// a line, as a GUI would over a pipe.
/* global importScripts, createQuoll */
importScripts('quoll.js');

const waiting = [];
let engine = null;
self.onmessage = (event) => {
  if (engine) engine.sendLine(event.data);
  else waiting.push(event.data);
};
createQuoll({
  arguments: [],
  print: (line) => postMessage(line),
  printErr: (line) => postMessage(`info string ${line}`),
  preRun: [
    (module) => {
      engine = module;
      for (const line of waiting.splice(0)) module.sendLine(line);
    },
  ],
});
