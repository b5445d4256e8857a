#!/usr/bin/env bash
# Builds the program and its tests, then runs every test inside a private network namespace (only
# loopback exists there: the program's start-up announcement never leaves the machine), with a
# virtual X display and a JACK dummy server.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTVX_TESTS=ON
cmake --build build -j"$(nproc)"
# The program alone once more, with AddressSanitizer and LeakSanitizer, for the sanitizer run of
# test-in-netns.sh (its own folder: it never replaces bin/tarvionex).
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTVX_TESTS=OFF \
  -DTVX_PROGRAM_DIR="$PWD/build-asan/bin" \
  -DCMAKE_CXX_FLAGS="-fsanitize=address -fno-omit-frame-pointer" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address"
cmake --build build-asan -j"$(nproc)" --target tarvionex
if command -v clang++ >/dev/null 2>&1 && [ -d tests/fuzz ] && ls tests/fuzz/*.cpp >/dev/null 2>&1; then
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTVX_FUZZ=ON -DTVX_TESTS=OFF
  cmake --build build-fuzz -j"$(nproc)"
fi
# ThreadSanitizer build of the MIDI stress test (the MIDI thread against the main thread: mapping
# changes, learn, the listening key and the status overlay), of the sound tests (the audio thread
# against the frame road's grab square), and of the movie player's and the Cinema scene's tests (the
# decode, sound, closing and library threads against the main thread). The program some of them
# stand on is built into its own folder: it never replaces bin/tarvionex.
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTVX_TESTS=ON \
  -DTVX_PROGRAM_DIR="$PWD/build-tsan/bin" \
  -DCMAKE_CXX_FLAGS=-fsanitize=thread -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread
cmake --build build-tsan -j"$(nproc)" --target test_midi_stress test_recorder_audio \
  test_kit_movie test_kit_movielibraries test_midi_kit_moviesound test_cinema test_gl_cinema
if [ "$(id -u)" -eq 0 ]; then
  exec unshare -n bash scripts/test-in-netns.sh
else
  exec unshare -r -n bash scripts/test-in-netns.sh
fi
