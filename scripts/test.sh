#!/usr/bin/env bash
# Fuzzes the image reader and the engine's session (open, extract, save, open again) for a bounded
# time each, runs the tests under address and undefined-behaviour sanitizers, then builds everything
# with warnings as errors and runs every test (last, so that its summary closes the output).
# Needs the packages the README's test command installs.
#   TV_FUZZ_SECONDS         how long the reader's fuzzer runs (default 180; 0 skips it)
#   TV_ENGINE_FUZZ_SECONDS  how long the engine's fuzzer runs (default 420; 0 skips it); each of its
#                           runs writes and reads back a whole image, so it gets the longer share
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(( $(nproc) < 8 ? $(nproc) : 8 ))

fuzz_seconds=${TV_FUZZ_SECONDS:-180}
engine_fuzz_seconds=${TV_ENGINE_FUZZ_SECONDS:-420}
if [ "$fuzz_seconds" -gt 0 ] || [ "$engine_fuzz_seconds" -gt 0 ]; then
  CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz -G Ninja -DTV_BUILD_GUI=ON -DTV_BUILD_FUZZ=ON \
    -DTV_BUILD_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo
  cmake --build build-fuzz -j"$jobs" --target iso_reader_fuzzer engine_session_fuzzer
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  # New inputs go to scratch folders; the committed corpus is only read.
  options=(-dict=fuzz/iso.dict -timeout=20 -rss_limit_mb=2048 -max_len=800000 -print_final_stats=1
    -artifact_prefix="$work/")
  if [ "$fuzz_seconds" -gt 0 ]; then
    mkdir "$work/reader"
    build-fuzz/bin/iso_reader_fuzzer -max_total_time="$fuzz_seconds" "${options[@]}" "$work/reader" fuzz/corpus
  fi
  if [ "$engine_fuzz_seconds" -gt 0 ]; then
    mkdir "$work/engine"
    # The engine logs each step on standard output: closed, so that the sanitizers' reports stand out.
    build-fuzz/bin/engine_session_fuzzer -max_total_time="$engine_fuzz_seconds" -close_fd_mask=1 "${options[@]}" \
      "$work/engine" fuzz/corpus
  fi
fi

# Sanitizers over every test. The table of unusual and damaged images runs this tree's isotool, so
# every kind of image in it is read under the sanitizers.
# Leaks are reported for the plain C++ layers (library, engine, isotool, corpus replay); the window's
# tests run without leak reports, so that what Qt's own libraries hold at exit on another set-up
# cannot fail the run.
cmake -S . -B build-asan -G Ninja -DTV_BUILD_TESTS=ON -DTV_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
cmake --build build-asan -j"$jobs"
core_regex='^(isolib_|engine_|tools_|fuzz_)'
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j"$jobs" -R "$core_regex"
ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j"$jobs" -E "$core_regex"

cmake -S . -B build -G Ninja -DTV_BUILD_TESTS=ON -DTV_WARNINGS_AS_ERRORS=ON
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"
