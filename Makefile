# The build that engine testers (OpenBench and the like) run:
#   make -j EXE=path [CXX=compiler] [EVALFILE=net.nnue]
# builds the release engine through CMake and puts it at EXE (quoll by
# default), with the net of EVALFILE built in (the one in nets/ by default).
EXE ?= quoll
EVALFILE ?=
BUILD_DIR ?= build-make

.PHONY: all clean

all:
	cmake -S . -B "$(BUILD_DIR)" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER="$(CXX)" \
		-DQUOLL_TESTS=OFF -DQUOLL_BENCH=OFF \
		-DQUOLL_EVALFILE="$(if $(EVALFILE),$(abspath $(EVALFILE)))" >/dev/null
	cmake --build "$(BUILD_DIR)" --target quoll --parallel
	cp "$(BUILD_DIR)/quoll" "$(EXE)"

clean:
	rm -rf "$(BUILD_DIR)"
