# The build that engine testers (OpenBench and the like) run:
#   make -j EXE=path [CXX=compiler] [EVALFILE=net.nnue]
# builds the release engine through CMake and puts it at EXE (quoll by
# default), with the net of EVALFILE built in (the one in nets/ by default).
# The engine is built by make itself, from the makefiles CMake writes, so
# that -j N bounds the compilers running at once (plain make builds one
# file at a time, -j as many as make likes).
EXE ?= quoll
EVALFILE ?=
BUILD_DIR ?= build-make

# The variables given on the command line (EXE, CXX) are this file's; the
# makefiles CMake writes are not to see them.
MAKEOVERRIDES =

.PHONY: all clean wasm

all:
	cmake -S . -B "$(BUILD_DIR)" -G "Unix Makefiles" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER="$(CXX)" \
		-DQUOLL_TESTS=OFF -DQUOLL_BENCH=OFF \
		-DQUOLL_EVALFILE="$(if $(EVALFILE),$(abspath $(EVALFILE)))" >/dev/null
	$(MAKE) -C "$(BUILD_DIR)" quoll
	cp "$(BUILD_DIR)/quoll" "$(EXE)"

clean:
	rm -rf "$(BUILD_DIR)"

# The browser page in web/dist, its engine built to WebAssembly with emscripten.
wasm:
	web/build.sh
