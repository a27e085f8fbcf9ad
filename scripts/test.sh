#!/bin/sh
# Installs what is needed, builds the Debug configuration (AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs every test, then runs each fuzz target for a bounded time.
set -e
cd "$(dirname "$0")/.."
./scripts/setup.sh
JOBS=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build/debug -DCMAKE_BUILD_TYPE=Debug
cmake --build build/debug -j "$JOBS"
(cd build/debug && ctest --output-on-failure -j "$JOBS" --timeout 600)
./scripts/fuzz.sh "${LUMO_FUZZ_SECONDS:-25}"
