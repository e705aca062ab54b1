# The two commands of the README, and a few more for development.
.PHONY: run test build deps bench fuzz

run:
	scripts/run.sh

test:
	scripts/test.sh

deps:
	scripts/install-deps.sh

build: deps
	cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build build -j$$(nproc)

bench: build
	cmake --build build --target bench -j$$(nproc)

# The fuzz stage of `make test`, run for an hour (or FUZZ_SECONDS).
FUZZ_SECONDS ?= 3600
fuzz:
	FUZZ_SECONDS=$(FUZZ_SECONDS) bash scripts/test-stages/60-fuzz.sh
