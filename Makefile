# The build that engine testers (OpenBench and the like) run:
#   make -j EXE=path [CXX=compiler]
# builds the release engine through CMake and puts it at EXE (quoll by default).
EXE ?= quoll
BUILD_DIR ?= build-make

.PHONY: all clean wasm

all:
	cmake -S . -B "$(BUILD_DIR)" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER="$(CXX)" \
		-DQUOLL_TESTS=OFF -DQUOLL_BENCH=OFF >/dev/null
	cmake --build "$(BUILD_DIR)" --target quoll --parallel
	cp "$(BUILD_DIR)/quoll" "$(EXE)"

clean:
	rm -rf "$(BUILD_DIR)"

# The browser page in web/dist, its engine built to WebAssembly with emscripten.
wasm:
	web/build.sh
