#!/usr/bin/env bash
# Builds the whole test suite with AddressSanitizer and UndefinedBehaviorSanitizer in its own build
# directory beside BUILD_DIR and runs it; any report fails the stage. Left out are the tests that
# start the program from outside (end-to-end under Xvfb, the AT-SPI check) or package it: the
# sanitizers slow them several-fold, a report would end up in their harness's output rather than in
# a failure, and the in-process widget tests run the same code.
set -euo pipefail
cd "$(dirname "$0")/../.."
san_dir="${SANITIZE_BUILD_DIR:-${BUILD_DIR:-build}-sanitize}"
scripts/install-deps.sh hardening

# clang, with the libFuzzer target in the same build: the fuzz stage after this one reuses it, so
# the sanitized library is compiled once.
CC=clang-14 CXX=clang++-14 cmake -S . -B "$san_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKLEINTEXT_SANITIZE=ON -DKLEINTEXT_FUZZ=ON >/dev/null
cmake --build "$san_dir" -j"$(nproc)"

export ASAN_OPTIONS="halt_on_error=1:abort_on_error=1:detect_leaks=1:detect_stack_use_after_return=1:strict_string_checks=1:check_initialization_order=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export LSAN_OPTIONS="suppressions=$PWD/scripts/test-stages/lsan.supp"
ctest --test-dir "$san_dir" --output-on-failure -j"$(nproc)" -E '^(e2e|packaging|accessibility)_|^tst_xselection$'
# The X selection test runs Qt on a real X server, whose keymap libxkbcommon-x11 reads with strndup
# of atom names that are not NUL-terminated: within their length, but strict string checks read past
# it. Only those checks are off for it.
ASAN_OPTIONS="${ASAN_OPTIONS/strict_string_checks=1/strict_string_checks=0}" \
    ctest --test-dir "$san_dir" --output-on-failure -R '^tst_xselection$'
