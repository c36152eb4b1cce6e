# Thin wrapper over CMake. `make run` builds and starts the viewer,
# `make test` builds everything with sanitizers and runs the tests,
# `make bench` builds optimised and runs the benchmarks, `make install`
# installs under PREFIX (DESTDIR for staging).
JOBS ?= $(shell nproc)
BUILD ?= build
TESTBUILD ?= build-test
BENCHBUILD ?= build-bench
REPORT ?= data/samples/sales.kex
PREFIX ?= /usr/local

.PHONY: all deps build run test bench install clean

all: build

deps:
	bash scripts/install-deps.sh

build: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKEX_TESTS=OFF
	cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/bin/kex $(REPORT)

test: deps
	cmake -S . -B $(TESTBUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKEX_SANITIZE=ON -DKEX_TESTS=ON
	cmake --build $(TESTBUILD) -j $(JOBS)
	cd $(TESTBUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

bench: deps
	cmake -S . -B $(BENCHBUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DKEX_TESTS=OFF -DKEX_BENCH=ON
	cmake --build $(BENCHBUILD) -j $(JOBS)
	bash bench/run.sh $(BENCHBUILD)

clean:
	rm -rf $(BUILD) $(TESTBUILD) $(BENCHBUILD)
