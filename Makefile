# Thin wrapper over CMake. `make test` is what CI runs.
PREFIX ?= /usr/local
BUILD ?= build
ASAN_BUILD ?= build-asan
DEMO_DIR ?= demo-board
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
GENERATOR := -G Ninja

.PHONY: all deps deps-test build demo test test-release test-asan fuzz bench install clean
.PHONY: deps-windows windows test-windows

all: build

# Both set-up steps install what is missing on a Debian machine, then do nothing.
deps:
	scripts/install-deps.sh

deps-test:
	scripts/install-deps.sh --test

build: deps
	cmake -S . -B $(BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

# Runs the program on a copy of the example board; the copy is made once, so repeated
# runs rotate through its taglines.
demo: build
	@test -d $(DEMO_DIR) || cp -r examples/board $(DEMO_DIR)
	cd $(DEMO_DIR) && $(CURDIR)/$(BUILD)/vexlomar
	@echo "--- $(DEMO_DIR)/bullet1.asc ---"
	@cat $(DEMO_DIR)/bullet1.asc

test: deps-test test-release test-asan fuzz

test-release: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

test-asan:
	cmake -S . -B $(ASAN_BUILD) $(GENERATOR) -DCMAKE_BUILD_TYPE=Debug -DVEXLOMAR_SANITIZE=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)

# Each fuzz target for a bounded time (FUZZ_SECONDS each) from the corpus in the repository.
FUZZ_SECONDS ?= 20
fuzz:
	scripts/run-fuzzers.sh $(FUZZ_SECONDS)

bench: build
	scripts/benchmark.sh $(BUILD)/vexlomar

install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

# The native Windows program, cross-built with mingw-w64: $(WINDOWS_BUILD)/vexlomar.exe, static,
# with no DLL to ship beside it.
WINDOWS_BUILD ?= build-windows
WINDOWS_TOOLCHAIN := cmake/toolchains/x86_64-w64-mingw32.cmake

deps-windows:
	scripts/install-deps.sh --windows

windows: deps-windows
	cmake -S . -B $(WINDOWS_BUILD) $(GENERATOR) --toolchain $(WINDOWS_TOOLCHAIN) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(WINDOWS_BUILD) -j $(JOBS) --target vexlomar

# The unit tests cross-built and run under wine, the console tests in wine's console on a
# pseudo-terminal, then the redirected end-to-end scenarios against vexlomar.exe under wine,
# driven by the Linux build's harness.
test-windows: deps-test windows build
	cmake --build $(WINDOWS_BUILD) -j $(JOBS)
	JOBS=$(JOBS) scripts/test-windows.sh $(WINDOWS_BUILD) $(BUILD)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) build-fuzz $(WINDOWS_BUILD)
