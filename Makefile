# The two set-up commands of the README: `make demo` and `make test`.
.PHONY: all deps build test test-native test-sanitize demo format clean

all: build

deps:
	@bash scripts/install-deps.sh

build: deps
	cmake --preset native
	cmake --build --preset native

test: test-native test-sanitize

test-native: build
	ctest --preset native

test-sanitize: deps
	cmake --preset sanitize
	cmake --build --preset sanitize
	ctest --preset sanitize

demo: build
	@bash scripts/demo.sh

format:
	find gpuaux sim platform tools tests -name '*.cpp' -o -name '*.h' | xargs clang-format -i

clean:
	rm -rf build
