# Thin wrapper over CMake. `make run` builds and starts the viewer,
# `make test` builds everything with sanitizers and runs the tests,
# `make bench` builds optimised and runs the benchmarks,
# `make fuzz` builds the fuzz targets with clang and runs each FUZZ_SECONDS,
# then sweeps the generated-input properties of the test build with SWEEP
# seeds a shard (make test runs a fixed few of each),
# `make install` installs under PREFIX (DESTDIR for staging).
JOBS ?= $(shell nproc)
BUILD ?= build
TESTBUILD ?= build-test
BENCHBUILD ?= build-bench
# The release make bench times every operation against (a commit of this
# repository, built once into BASELINEBUILD); BASELINE= leaves it out.
BASELINE ?= 00ead97
BASELINEBUILD ?= build-baseline
FUZZBUILD ?= build-fuzz
FUZZ_SECONDS ?= 300
FUZZ_JOBS ?= $(JOBS)
SWEEP ?= 200
SAMPLE := data/samples/sales.kex
SAMPLE_COPY := $(BUILD)/$(notdir $(SAMPLE))
REPORT ?= $(SAMPLE_COPY)
PREFIX ?= /usr/local

.PHONY: all deps build run test test-build bench fuzz install clean

all: build

deps:
	bash scripts/install-deps.sh

build: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKEX_TESTS=OFF
	cmake --build $(BUILD) -j $(JOBS)

run: build $(filter $(SAMPLE_COPY),$(REPORT))
	$(BUILD)/bin/kex $(REPORT)

# The viewer saves marks into the report it shows: the sample is shown from
# a copy in the build folder (kept from run to run), never from the repository.
$(SAMPLE_COPY):
	mkdir -p $(BUILD) && cp $(SAMPLE) $@

# clang compiles the sanitizer build in about half the time g++ takes; it is
# looked for once deps has run. TESTCXX=g++ chooses another compiler.
TESTCXX ?=
# Sanitizer reports need files and lines, not a debugger's variables: line
# tables only compile the test build about a fifth faster.
TESTDEBUGFLAGS ?= -g1

# This LeakSanitizer misreads the thread-local storage of libraries loaded
# at run time (libcurl) and crashes in its check at exit, failing a test
# that passed: it is told not to follow that storage.
TESTASAN ?= intercept_tls_get_addr=0

test: test-build
	cd $(TESTBUILD) && QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=$(TESTASAN) ctest --output-on-failure -j $(JOBS)

test-build: deps
	cmake -S . -B $(TESTBUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKEX_SANITIZE=ON -DKEX_TESTS=ON -DCMAKE_CXX_FLAGS_DEBUG="$(TESTDEBUGFLAGS)" -DCMAKE_CXX_COMPILER=$(if $(TESTCXX),$(TESTCXX),$$(command -v clang++ || echo c++))
	cmake --build $(TESTBUILD) -j $(JOBS)

install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

bench: deps
	cmake -S . -B $(BENCHBUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DKEX_TESTS=OFF -DKEX_BENCH=ON
	cmake --build $(BENCHBUILD) -j $(JOBS)
	BENCH_BASELINE=$(if $(BASELINE),$$(bash scripts/baseline-build.sh $(BASELINE) $(BASELINEBUILD) $(JOBS))) \
	  bash bench/run.sh $(BENCHBUILD)

fuzz: deps test-build
	cmake -S . -B $(FUZZBUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
	  -DCMAKE_CXX_COMPILER=clang++ -DKEX_TESTS=OFF -DKEX_FUZZ=ON
	cmake --build $(FUZZBUILD) -j $(JOBS) --target fuzz_targets
	FUZZ_SECONDS=$(FUZZ_SECONDS) FUZZ_JOBS=$(FUZZ_JOBS) bash scripts/fuzz.sh $(FUZZBUILD) $(FUZZ_TARGETS)
	ASAN_OPTIONS=$(TESTASAN) SWEEP=$(SWEEP) JOBS=$(JOBS) bash scripts/sweep.sh $(TESTBUILD)

clean:
	-[ ! -e $(BASELINEBUILD)/src ] || git worktree remove --force $(BASELINEBUILD)/src
	rm -rf $(BUILD) $(TESTBUILD) $(BENCHBUILD) $(FUZZBUILD) $(BASELINEBUILD)
