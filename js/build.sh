#!/bin/sh
# Builds the WebAssembly part of the package into js/dist.
# usage: js/build.sh [BUILD_DIR]   (default: build/wasm beside js/)
set -e
js=$(cd "$(dirname "$0")" && pwd)
build=${1:-$js/../build/wasm}
command -v emcmake >/dev/null || { echo "emcmake not found (Debian: apt-get install emscripten)" >&2; exit 1; }
# Debian's emscripten finds the modules of its JavaScript optimizer there.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
emcmake cmake -S "$js" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build"
