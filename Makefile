# The two set-up commands of the README: `make run` and `make test`.
.PHONY: all deps build test run asan bench clean

all: build

deps:
	@scripts/install-deps

build: deps
	@cmake --preset dev >/dev/null
	@cmake --build --preset dev

test: build
	@ctest --preset dev

# `make run MACHINE=<description> SANDBOX=<folder>` (see resources/machines).
MACHINE ?= first-boot
SANDBOX ?= /tmp/arvenel-sandbox

run: build
	@MACHINE='$(MACHINE)' SANDBOX='$(SANDBOX)' scripts/run

asan: deps
	@cmake --preset asan >/dev/null
	@cmake --build --preset asan
	@ctest --preset asan

bench: deps
	@cmake --preset release >/dev/null
	@cmake --build --preset release
	@for b in build-release/bin/bench_*; do "$$b"; done

clean:
	rm -rf build build-asan build-release
