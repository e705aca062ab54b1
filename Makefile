# Shortcuts for developers, once the README's first command has installed make with the rest.
.PHONY: run test build deps bench fuzz format

run:
	bash scripts/run.sh

test:
	bash scripts/test.sh

deps:
	bash scripts/install-deps.sh

build: deps
	cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build build -j$$(nproc)

bench: build
	cmake --build build --target bench -j$$(nproc)

# The fuzz stage of `make test`, run for an hour (or FUZZ_SECONDS).
FUZZ_SECONDS ?= 3600
fuzz:
	FUZZ_SECONDS=$(FUZZ_SECONDS) bash scripts/test-stages/60-fuzz.sh

# Lays out the C++ lines changed since FORMAT_BASE (default: the last commit, so what is about to be
# committed; FORMAT_BASE=main for a whole branch) by .clang-format. New files count once added to
# git; code that did not change and the vendored third_party stay as they are.
FORMAT_BASE ?= HEAD
format:
	bash scripts/install-deps.sh format
	git clang-format-14 --binary clang-format-14 --force --extensions cpp,h $(FORMAT_BASE) -- . ':(exclude)third_party'
