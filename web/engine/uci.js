#!/usr/bin/env node
// Quoll's WebAssembly engine, the page's own, as a UCI process for a GUI or
// a match manager: standard input goes to the engine line by line and its
// answers come out on standard output.
//
//   node --no-experimental-fetch web/engine/uci.js [--engine=path/to/quoll.js] [engine arguments...]
//
// The engine is the one web/build.sh puts in web/dist/engine by default.
'use strict';
const path = require('path');

let enginePath = path.join(__dirname, '..', 'dist', 'engine', 'quoll.js');
const args = [];
for (const arg of process.argv.slice(2)) {
  if (arg.startsWith('--engine=')) enginePath = path.resolve(arg.slice('--engine='.length));
  else args.push(arg);
}

const createQuoll = require(enginePath);
createQuoll({
  arguments: args,
  print: (line) => process.stdout.write(line + '\n'),
  printErr: (line) => process.stderr.write(line + '\n'),
  onExit: (code) => process.exit(code),
  preRun: [
    (module) => {
      let partial = '';
      process.stdin.setEncoding('utf8');
      process.stdin.on('data', (chunk) => {
        const text = partial + chunk;
        const end = text.lastIndexOf('\n');
        partial = text.slice(end + 1);
        if (end >= 0) module.sendLine(text.slice(0, end));
      });
      process.stdin.on('end', () => {
        if (partial !== '') module.sendLine(partial);
        module.endInput();
      });
    },
  ],
}).catch((error) => {
  process.stderr.write(`quoll: ${error}\n`);
  process.exit(1);
});
