#!/bin/sh
# Builds the libFuzzer targets with clang and runs each for the given number of seconds (default 25;
# the bundle reader, which takes files copied between machines, gets at least 60) over a copy of
# its corpus. A crash fails the run and leaves the crashing input in build/fuzz/.
set -e
cd "$(dirname "$0")/.."
SECONDS_EACH=${1:-25}
JOBS=$(nproc 2>/dev/null || echo 2)
ls tests/fuzz/*_fuzz.cpp >/dev/null 2>&1 || { echo "no fuzz targets"; exit 0; }
CC=clang CXX=clang++ cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMO_FUZZ=ON -DBUILD_TESTING=ON >/dev/null
for src in tests/fuzz/*_fuzz.cpp; do
  target=$(basename "$src" .cpp)
  name=${target%_fuzz}
  cmake --build build/fuzz -j "$JOBS" --target "$target"
  work="build/fuzz/run_$name"
  rm -rf "$work" && mkdir -p "$work/corpus"
  [ -d "tests/fuzz/corpus/$name" ] && cp -r "tests/fuzz/corpus/$name/." "$work/corpus/"
  seconds=$SECONDS_EACH
  [ "$name" = bundle ] && [ "$seconds" -lt 60 ] && seconds=60
  echo "fuzzing $name for ${seconds}s"
  # Crash files are named with the whole path: a target may run its inputs in a folder of its own.
  (cd "$work" && "../tests/fuzz/$target" -max_total_time="$seconds" -rss_limit_mb=2048 -max_len=65536 \
      -artifact_prefix="$(pwd)/" -print_final_stats=1 corpus >fuzz.log 2>&1) || { tail -50 "$work/fuzz.log"; echo "fuzz target $name failed"; exit 1; }
  tail -3 "$work/fuzz.log"
done
