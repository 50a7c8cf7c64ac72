# Thin wrapper over CMake. `make test` is what CI runs.
PREFIX ?= /usr/local
BUILD ?= build
ASAN_BUILD ?= build-asan
DEMO_DIR ?= demo-board
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
GENERATOR := -G Ninja

.PHONY: all deps deps-test deps-cross build demo test test-release test-asan test-cross fuzz bench install clean

all: build

# Both set-up steps install what is missing on a Debian machine, then do nothing.
deps:
	scripts/install-deps.sh

deps-test:
	scripts/install-deps.sh --test

deps-cross:
	scripts/install-deps.sh --cross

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

# Cross-builds the program and the unit tests for s390x (big-endian) and armhf (32 bits),
# runs the unit tests under qemu-user and compares whole runs with the native build's.
test-cross: deps-cross build
	JOBS=$(JOBS) scripts/test-cross.sh $(BUILD)/vexlomar

# Each fuzz target for a bounded time (FUZZ_SECONDS each) from the corpus in the repository.
FUZZ_SECONDS ?= 20
fuzz:
	scripts/run-fuzzers.sh $(FUZZ_SECONDS)

bench: build
	scripts/benchmark.sh $(BUILD)/vexlomar

install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) build-fuzz build-cross-*
