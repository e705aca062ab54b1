# The two commands of the README, and a few more for development.
.PHONY: run test build deps bench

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
