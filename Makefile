# The two set-up commands of the README: `make run` and `make test`.
.PHONY: all deps build test run walk asan bench clean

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

# `make walk WALK=<walkthrough> [MACHINE=<description>] [SANDBOX=<folder>]`:
# a run driven by a walkthrough of tests/e2e/walkthroughs through the
# accessibility bus; without MACHINE, the machine the walkthrough names.
walk: build
	@test -n '$(WALK)' || { echo "make walk: name a walkthrough: WALK=tests/e2e/walkthroughs/<name>.json" >&2; exit 2; }
	@MACHINE='$(if $(filter file,$(origin MACHINE)),,$(MACHINE))' SANDBOX='$(SANDBOX)' WALK='$(WALK)' scripts/run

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
