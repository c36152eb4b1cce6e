# Thin wrapper over CMake. `make run` builds and starts the viewer,
# `make test` builds everything with sanitizers and runs the tests,
# `make bench` builds optimised and runs the benchmarks.
JOBS ?= $(shell nproc)
BUILD ?= build
TESTBUILD ?= build-test
BENCHBUILD ?= build-bench
REPORT ?= data/samples/sales.kex

.PHONY: all deps build run test bench clean

all: build

deps:
	bash scripts/install-deps.sh

build: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKEX_TESTS=OFF
	cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/bin/kex $(REPORT)

# clang compiles the sanitizer build in about half the time g++ takes.
TESTCXX ?= $(shell command -v clang++ || echo c++)

test: deps
	cmake -S . -B $(TESTBUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKEX_SANITIZE=ON -DKEX_TESTS=ON -DCMAKE_CXX_COMPILER=$(TESTCXX)
	cmake --build $(TESTBUILD) -j $(JOBS)
	cd $(TESTBUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

bench: deps
	cmake -S . -B $(BENCHBUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DKEX_TESTS=OFF -DKEX_BENCH=ON
	cmake --build $(BENCHBUILD) -j $(JOBS)
	bash bench/run.sh $(BENCHBUILD)

clean:
	rm -rf $(BUILD) $(TESTBUILD) $(BENCHBUILD)
