#!/usr/bin/env bash
# Builds the browser page into web/dist: the engine in WebAssembly with
# Debian's emscripten (apt-get install emscripten) through CMake, then the
# page bundled with esbuild from npm. Serve web/dist with any static server:
#   web/build.sh && python3 -m http.server -d web/dist 8000
set -euo pipefail
web=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$web")
build=${QUOLL_WASM_BUILD:-$root/build-wasm}
# Debian's emscripten finds its JavaScript packages there, even where node is not Debian's.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
command -v emcmake >/dev/null || { echo "web/build.sh needs emscripten (apt-get install emscripten)" >&2; exit 1; }
emcmake cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target quoll -j "${CI_JOBS:-4}"
cd "$web"
[ -d node_modules/esbuild ] || npm ci --no-audit --no-fund
node build.mjs "$build"
