# TOLM: `make run` starts the launcher, `make test` runs every test, `make bench` the benchmarks.
# Each target first installs what is missing (scripts/setup), then builds incrementally in build/.

BUILD ?= build
JOBS ?= $(shell nproc)
# The compile jobs of each of the two builds that `make test` runs beside the native tests: about
# half of JOBS each, so that the three together keep to about the memory of one build at JOBS, and
# the tests keep their share of the processor (on two cores the three took 260 s so, 307 s with two
# jobs each). The fuzz tree, which builds and then runs its targets, is the longest of the three and
# gets one job more: on two cores two jobs, where with one its build ran on alone for a minute
# after the benchmarks' had ended (the three took 259 s so, 279 s with one).
SIDE_JOBS ?= $(shell echo $$((($(JOBS) + 1) / 2)))
FUZZ_JOBS ?= $(shell echo $$(($(JOBS) / 2 + 1)))
CMAKE_FLAGS ?=

FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 4

.PHONY: all setup configure build benchmarks built-benchmarks run test test-format tidy tidy-all test-native test-ui test-window test-fuzz fuzz bench clean

all: build

setup:
	bash scripts/setup

configure: setup
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) --parallel $(JOBS)

run: build
	./$(BUILD)/tolm

# Every stage, stopping after the first that fails, with each stage's time at the end. The native
# tests and the real-window journeys wait much of their time (on deadlines, a window, a game), so the
# fuzz targets build and run, and the benchmarks build, beside the first, and the second run beside
# the page's tests. The benchmarks are built (not run), so that one that no longer compiles fails
# here. (A CMake file changed while the native tests run has their tree configured again under them.)
test:
	MAKE="$(MAKE)" bash scripts/run-stages build=build format=test-format,tidy \
	  native=test-native+fuzz=test-fuzz,JOBS=$(FUZZ_JOBS)+benchmarks=built-benchmarks,JOBS=$(SIDE_JOBS) \
	  page=test-ui+window=test-window

# The benchmarks' programs, without running them.
benchmarks: build
	$(MAKE) --no-print-directory built-benchmarks

# The same in a tree that is already configured and built, as `make test` has it when the native
# tests run beside it: nothing is configured again under them.
built-benchmarks:
	cmake --build $(BUILD) --parallel $(JOBS) --target benchmarks

# Every tracked C++ file as clang-format 14 leaves it under .clang-format.
test-format:
	bash scripts/check-format

# clang-tidy under .clang-tidy (function size, names, the thread-safety analysis): `make tidy` on
# the files of src/ that differ from main, `make tidy-all` on the whole of src/.
tidy: setup
	bash scripts/tidy -j $(JOBS)

tidy-all: setup
	bash scripts/tidy -j $(JOBS) --all

test-native:
	bash tests/support/run-native-tests $(BUILD) $(JOBS)

# The fuzz targets, in a clang tree of their own with the sanitizers.
fuzz: setup
	cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLM_FUZZ=ON -DTOLM_BUILD_TESTS=OFF -DTOLM_WERROR=OFF
	cmake --build $(FUZZ_BUILD) --parallel $(JOBS) --target fuzz_targets

# Each fuzz target for a few seconds on its seed corpus.
test-fuzz: fuzz
	bash scripts/run-fuzz $(FUZZ_BUILD)/fuzz tests/fuzz/corpus $(FUZZ_SECONDS)

test-ui:
	cd ui && npm test
	cd ui && npm run e2e

# The player's journeys in the real window, through WebKit's WebDriver.
test-window:
	bash tests/support/run-window-tests $(BUILD)

bench: benchmarks
	bash bench/run $(BUILD)

clean:
	rm -rf $(BUILD) $(FUZZ_BUILD) dist
