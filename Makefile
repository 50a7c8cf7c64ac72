# Thin wrapper over CMake. `make test` is what CI runs.
PREFIX ?= /usr/local
# The program alone (demo, install, package, bench), without the test suites.
BUILD ?= build
# The Debian package's build (the program linked dynamically).
PACKAGE_BUILD ?= build-package
# The program with its test suites built with clang (make clang).
CLANG_BUILD ?= build-clang
# The program with its test suites, and the same under the sanitizers.
TEST_BUILD ?= build-test
# The Windows program alone, and with its unit tests.
WINDOWS_BUILD ?= build-windows
WINDOWS_TEST_BUILD ?= build-windows-test
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
DEMO_DIR ?= demo-board
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
# Each fuzz target runs this long.
FUZZ_SECONDS ?= 20
# DEPS=0: no set-up step checks for or installs anything.
DEPS ?= 1

# Recipes read these from the environment ("$$BUILD"), never pasted into the command line, so
# that a value holding blanks, quotes or other shell characters reaches each command whole.
export PREFIX BUILD PACKAGE_BUILD CLANG_BUILD TEST_BUILD ASAN_BUILD FUZZ_BUILD WINDOWS_BUILD WINDOWS_TEST_BUILD DEMO_DIR JOBS FUZZ_SECONDS DEPS

.PHONY: all deps deps-test deps-cross build demo test test-release test-asan test-cross clang fuzz bench bench-paths install uninstall package clean
.PHONY: deps-windows windows test-windows format format-check

all: build

# Each set-up step checks for the tools its targets use and goes on when they are there; it
# installs what is missing with apt-get on Debian and its derivatives, and elsewhere names
# the packages and stops.
deps:
	@scripts/install-deps.sh

deps-test:
	@scripts/install-deps.sh --test

deps-cross:
	@scripts/install-deps.sh --cross

deps-windows:
	@scripts/install-deps.sh --windows

build: deps
	scripts/build.sh "$$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVEXLOMAR_TESTS=OFF

# Runs the program on a copy of the example board; the copy is made once, so repeated
# runs rotate through its taglines.
demo: build
	@scripts/demo.sh "$$BUILD/vexlomar" "$$DEMO_DIR"

test: test-release test-asan fuzz

test-release: deps-test
	scripts/build.sh "$$TEST_BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVEXLOMAR_TESTS=ON
	scripts/run-ctest.sh "$$TEST_BUILD"

test-asan: deps-test
	scripts/build.sh "$$ASAN_BUILD" -DCMAKE_BUILD_TYPE=Debug -DVEXLOMAR_TESTS=ON -DVEXLOMAR_SANITIZE=ON
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  scripts/run-ctest.sh "$$ASAN_BUILD"

# The program and its tests built with clang as well (CI does, with warnings as errors), and
# the unit tests run.
clang: deps-test
	scripts/build.sh "$$CLANG_BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVEXLOMAR_TESTS=ON -DCMAKE_CXX_COMPILER=clang++
	"$$CLANG_BUILD/tests/vexlomar_unit_tests" --gtest_brief=1

# Cross-builds the program and the unit tests for s390x (big-endian), armhf (32 bits) and
# arm64, runs the unit tests under qemu-user and compares whole runs with the native build's.
test-cross: deps-cross build
	scripts/test-cross.sh "$$BUILD/vexlomar"

# Each fuzz target for a bounded time (FUZZ_SECONDS each) from the corpus in the repository.
fuzz: deps-test
	scripts/run-fuzzers.sh "$$FUZZ_SECONDS"

bench: build
	@scripts/install-deps.sh --bench
	scripts/benchmark.sh "$$BUILD/vexlomar"

# The program built once for each way of counting lines that this processor has, each fixed
# to it, in build-bench-*, and timed against the plain reader (COUNT_PATHS="plain portable"
# for some of them).
bench-paths: deps
	@scripts/install-deps.sh --bench
	scripts/benchmark.sh --count-paths

# Both under umask 022, whatever the caller's, so that everyone may read what is installed.
# Uninstalling removes what installing this build under the same PREFIX puts there. Under sudo
# the build is made as the user who called it, in whose checkout root then leaves no build file.
install: deps
	scripts/sudo-user.sh $(MAKE) --no-print-directory build
	scripts/install.sh "$$BUILD" "$$PREFIX"

uninstall: deps
	scripts/sudo-user.sh $(MAKE) --no-print-directory build
	scripts/install.sh --uninstall "$$BUILD" "$$PREFIX"

# A Debian package of the program, its manual page, changelog, copyright file and examples,
# with the program linked dynamically as Debian packages are (make install keeps the static
# one). CPack makes its staging folders, whose modes go into the package, with the umask's bits.
package: deps
	@scripts/install-deps.sh --package
	scripts/build.sh "$$PACKAGE_BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVEXLOMAR_TESTS=OFF -DVEXLOMAR_STATIC=OFF
	rm -rf -- "$$PACKAGE_BUILD/_CPack_Packages"
	umask 022 && cmake --build "$$PACKAGE_BUILD" --target package

# The native Windows program, cross-built with mingw-w64: $(WINDOWS_BUILD)/vexlomar.exe, static,
# with no DLL to ship.
windows: deps-windows
	scripts/build.sh "$$WINDOWS_BUILD" --toolchain cmake/toolchains/x86_64-w64-mingw32.cmake \
	  -DCMAKE_BUILD_TYPE=Release -DVEXLOMAR_TESTS=OFF

# The unit tests cross-built and run under wine, the console tests in wine's console on a
# pseudo-terminal, then the redirected end-to-end scenarios against vexlomar.exe under wine,
# driven by the Linux build's harness.
test-windows: deps-test deps-windows
	scripts/build.sh "$$WINDOWS_TEST_BUILD" --toolchain cmake/toolchains/x86_64-w64-mingw32.cmake \
	  -DCMAKE_BUILD_TYPE=Release -DVEXLOMAR_TESTS=ON
	scripts/build.sh "$$TEST_BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVEXLOMAR_TESTS=ON
	scripts/test-windows.sh "$$WINDOWS_TEST_BUILD" "$$TEST_BUILD"

# The sources in the style of .clang-format; format-check changes nothing and names the files
# that are not.
format:
	@scripts/install-deps.sh --format
	scripts/format.sh

format-check:
	@scripts/install-deps.sh --format
	scripts/format.sh --check

clean:
	rm -rf -- "$$BUILD" "$$PACKAGE_BUILD" "$$CLANG_BUILD" "$$TEST_BUILD" "$$ASAN_BUILD" "$$FUZZ_BUILD" "$$WINDOWS_BUILD" "$$WINDOWS_TEST_BUILD" build-cross-* build-bench-*
