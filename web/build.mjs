// Bundles the page into dist/ with esbuild, beside the engine that
// build.sh has built: everything the page needs, served from one folder.
import { build } from 'esbuild';
import { cpSync, mkdirSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const engineBuild = process.argv[2] || join(here, '..', 'build-wasm');
const dist = join(here, 'dist');
mkdirSync(join(dist, 'engine'), { recursive: true });

await build({
  entryPoints: { app: join(here, 'src/main.js'), style: join(here, 'src/style.css') },
  bundle: true,
  minify: true,
  sourcemap: true,
  format: 'esm',
  target: 'es2020',
  outdir: dist,
  logLevel: 'warning',
});
await build({
  entryPoints: [join(here, 'src/worker.js')],
  bundle: false,
  minify: true,
  outfile: join(dist, 'engine', 'worker.js'),
  logLevel: 'warning',
});
cpSync(join(here, 'index.html'), join(dist, 'index.html'));
for (const file of ['quoll.js', 'quoll.wasm']) cpSync(join(engineBuild, file), join(dist, 'engine', file));
console.log(`web/dist: the page and its engine (${engineBuild})`);
