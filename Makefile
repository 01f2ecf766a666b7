# TOLM: `make run` starts the launcher, `make test` runs every test, `make bench` the benchmarks.
# Each target first installs what is missing (scripts/setup), then builds incrementally in build/.

BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all setup configure build run test test-format test-native test-ui bench clean

all: build

setup:
	bash scripts/setup

configure: setup
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) --parallel $(JOBS)

run: build
	./$(BUILD)/tolm

test: build
	$(MAKE) --no-print-directory test-format test-native test-ui

# Every tracked C++ file as clang-format 14 leaves it under .clang-format.
test-format:
	bash scripts/check-format

test-native:
	bash tests/support/run-native-tests $(BUILD) $(JOBS)

test-ui:
	cd ui && npm test
	cd ui && npm run e2e

bench: build
	cmake --build $(BUILD) --parallel $(JOBS) --target benchmarks
	bash bench/run $(BUILD)

clean:
	rm -rf $(BUILD) dist
