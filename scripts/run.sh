#!/usr/bin/env bash
# Builds kleintext and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh build run
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target kleintext -j"$(nproc)"
# Without a display the program says so in one line itself.
exec build/kleintext
