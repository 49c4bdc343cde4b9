# The two set-up commands of the README: `make demo` and `make test`.
.PHONY: all deps build test test-native test-sanitize test-threads test-windows test-package test-fuzz test-format bench demo package format clean

# Every folder of our own code; clang-format's settings are in .clang-format.
FORMAT_DIRS := platform gpuaux runtime_impl engine journal machine updater image rework sim linuxaux tools tests bench

all: build

# How many tests run at once scales with the machine's cores (docs/testing.md has the
# measurements): natively eight per core, since most native tests spend their time in the
# programs' own pauses; under the sanitizers, whose sweeps keep a core busy, three; under Wine,
# where the programs' pauses are most of a test too, two; the fuzz targets one per core.
CORES := $(shell nproc)
NATIVE_TEST_JOBS := $(shell echo $$(( $(CORES) * 8 )))
SANITIZE_TEST_JOBS := $(shell echo $$(( $(CORES) * 3 )))
export WINE_TEST_JOBS := $(shell echo $$(( $(CORES) * 2 )))
export FUZZ_JOBS := $(CORES)

deps:
	@bash scripts/install-deps.sh

build: deps
	cmake --preset native
	cmake --build --preset native

# Each step runs even when an earlier one failed, so one failure does not hide the others; the
# run fails at the end if any step failed, and prints how long each took.
test: deps
	@bash scripts/run-test-steps.sh test-format test-native test-sanitize test-threads test-windows test-package test-fuzz

test-native: build
	ctest --preset native -j $(NATIVE_TEST_JOBS)

test-sanitize: deps
	cmake --preset sanitize
	cmake --build --preset sanitize
	ctest --preset sanitize -j $(SANITIZE_TEST_JOBS)

# The threaded pieces under ThreadSanitizer; only their own tests are built there.
test-threads: deps
	cmake --preset tsan
	cmake --build --preset tsan
	TSAN_OPTIONS=halt_on_error=1 build/tsan/bin/busy_dots_tests

# The Windows programs, cross-built with MinGW-w64, and their tests under Wine.
test-windows: deps
	bash scripts/windows-tests.sh

# The Windows zip and the Debian package, into build/packages.
package: deps
	bash scripts/package.sh

# The packages as users get them: what each holds, and its programs run from where it unpacks.
test-package: package
	bash tests/packages/windows_zip_test.sh
	bash tests/packages/debian_package_test.sh

# The libFuzzer targets, built with clang, each for a bounded time on a copy of its corpus.
test-fuzz: deps
	bash scripts/fuzz.sh

# Whole passes against the least time they could take, natively and under Wine.
bench: deps
	@bash scripts/bench.sh

# Installs and builds only what the demo runs (no tests, no Windows or packaging tools), saying
# which phase it is in so that a first run never looks stuck.
demo:
	@echo "== make demo: installing what the programs are built with (when missing)"
	@bash scripts/install-deps.sh --demo
	@echo "== make demo: configuring the demo's build tree (build/demo-tree)"
	@cmake --preset demo >/dev/null
	@echo "== make demo: building the programs, the simulated panel and the sample images"
	@cmake --build --preset demo
	@echo "== make demo: running"
	@bash scripts/demo.sh

format:
	find $(FORMAT_DIRS) -name '*.cpp' -o -name '*.h' | xargs clang-format -i

# Fails on any file that differs from what `make format` would make of it.
test-format:
	find $(FORMAT_DIRS) -name '*.cpp' -o -name '*.h' | xargs clang-format --dry-run --Werror

clean:
	rm -rf build
