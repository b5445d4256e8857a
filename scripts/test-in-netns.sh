#!/usr/bin/env bash
# Runs inside the private network namespace: the sanitizer run of the program (when build-asan/ holds
# it), the MIDI stress, sound, movie and Cinema tests under ThreadSanitizer (when build-tsan/ holds
# them), the tests (ctest), then
# the fuzz targets when they are built (build-fuzz/, clang). Each step has its own heading and its own
# verdict, so that a fuzz failure, a sanitizer report and a test failure read differently. The exit
# status is non-zero when any of them failed.
set -euo pipefail
# A command that fails outside a step's own checks ends the script: say which one, never silently.
trap 'echo "scripts/test-in-netns.sh: line $LINENO: \"$BASH_COMMAND\" failed (exit $?)" >&2' ERR
cd "$(dirname "$0")/.."
ip link set lo up
export JACK_DEFAULT_SERVER="tvx_$$"
jackd -n "$JACK_DEFAULT_SERVER" -r -d dummy -r 48000 -p 256 > build/jackd.log 2>&1 &
JACKD_PID=$!
trap 'kill "$JACKD_PID" 2>/dev/null || true' EXIT
jack_wait -s "$JACK_DEFAULT_SERVER" -w -t 10 > /dev/null || echo "jackd did not start: MIDI tests will fail"

# 300 frames of the program built with the sanitizers, on a copy of the shipped files (never what a
# performer's runs left in bin/): any memory error, and any leak at exit, fails. Mesa's driver is
# preloaded so that it stays loaded until the leak check (unloaded, its own blocks could not be named);
# tools/lsan-thirdparty.supp names third-party leaks only.
# Every way this step can go wrong is said here and counts as its failure; none ends the script.
sanitizer_run() {
  local run_base preload driver run_status=0
  run_base=$(mktemp -d /tmp/tvx_asan_XXXXXX) || { echo "cannot make a folder for the run"; return 1; }
  if ! bash scripts/copy-shipped.sh bin "$run_base"; then
    echo "cannot copy the shipped data into $run_base"; rm -rf "$run_base"; return 1
  fi
  # (the whole list is read: a reader that stops early would end ldd with SIGPIPE)
  preload=$(ldd build-asan/bin/tarvionex | awk '/libasan/ && !found {print $3; found = 1}') || true
  if [ -z "$preload" ]; then
    echo "build-asan/bin/tarvionex does not load libasan"; rm -rf "$run_base"; return 1
  fi
  for driver in /usr/lib/*/dri/swrast_dri.so; do
    if [ -f "$driver" ]; then preload="$preload:$driver"; break; fi
  done
  TVX_BASE_DIR="$run_base/" TVX_STOP_AFTER_FRAMES=300 \
    LSAN_OPTIONS="suppressions=$PWD/tools/lsan-thirdparty.supp" ASAN_OPTIONS=detect_leaks=1 \
    timeout 300 xvfb-run -a -s '-screen 0 1920x1080x24' env LD_PRELOAD="$preload" build-asan/bin/tarvionex \
    > build-asan/run.log 2>&1 || run_status=$?
  rm -rf "$run_base"
  if [ "$run_status" -ne 0 ] || grep -q "Sanitizer" build-asan/run.log; then
    echo "exit $run_status (build-asan/run.log):"; tail -60 build-asan/run.log; return 1
  fi
}

sanitizer=-1
if [ -x build-asan/bin/tarvionex ]; then
  echo "==== sanitizer run of the program: 300 frames ===="
  sanitizer=0
  sanitizer_run || { echo "sanitizer run: FAILED"; sanitizer=1; }
fi

tsan=-1
if [ -x build-tsan/tests/test_midi_stress ]; then
  # The MIDI driver's thread against the main thread's mapping changes, the listening key and the
  # status overlay's list of heard ports, under ThreadSanitizer.
  echo "==== ThreadSanitizer: MIDI stress test, sound tests, movie player and Cinema scene tests ===="
  tsan=0
  TSAN_OPTIONS="halt_on_error=1 exitcode=66" build-tsan/tests/test_midi_stress > build-tsan/test_midi_stress.log 2>&1 \
    || { echo "MIDI stress test under ThreadSanitizer: FAILED"; tail -80 build-tsan/test_midi_stress.log; tsan=1; }
  # The sound callbacks against the frame road's grab square and the macro mapping's changes.
  if [ -x build-tsan/tests/test_recorder_audio ]; then
    TSAN_OPTIONS="halt_on_error=1 exitcode=66" build-tsan/tests/test_recorder_audio --gtest_filter='Sound.*' \
      > build-tsan/test_recorder_audio.log 2>&1 \
      || { echo "sound tests under ThreadSanitizer: FAILED"; tail -80 build-tsan/test_recorder_audio.log; tsan=1; }
  fi
  # The movie player's threads (decoding, its sound, closing, loading the libraries) and the Cinema
  # scene's clip changes against the main thread. FFmpeg's own libraries are left out
  # (tools/tsan-ffmpeg.supp); Mesa's software renderer draws on the calling thread (LP_NUM_THREADS=0),
  # so the GL test's threads are ours and FFmpeg's alone.
  for movie_test in test_kit_movie test_kit_movielibraries test_midi_kit_moviesound test_cinema test_gl_cinema; do
    [ -x "build-tsan/tests/$movie_test" ] || continue
    run=()
    case "$movie_test" in test_gl_*) run=(xvfb-run -a -s '-screen 0 1920x1080x24') ;; esac
    LP_NUM_THREADS=0 TSAN_OPTIONS="halt_on_error=1 exitcode=66 suppressions=$PWD/tools/tsan-ffmpeg.supp" \
      "${run[@]}" "build-tsan/tests/$movie_test" > "build-tsan/$movie_test.log" 2>&1 \
      || { echo "$movie_test under ThreadSanitizer: FAILED"; tail -80 "build-tsan/$movie_test.log"; tsan=1; }
  done
fi

echo "==== tests (ctest) ===="
tests=0
xvfb-run -a -s '-screen 0 1920x1080x24' ctest --test-dir build --output-on-failure -j"$(nproc)" || tests=$?

fuzz=0
fuzzers=()
for fuzzer in build-fuzz/fuzz_*; do
  [ -x "$fuzzer" ] && fuzzers+=("$fuzzer")
done
if [ "${#fuzzers[@]}" -gt 0 ]; then
  echo "==== fuzzing: ${#fuzzers[@]} targets, 60 s each ===="
  for fuzzer in "${fuzzers[@]}"; do
    name="$(basename "$fuzzer")"
    mkdir -p "build-fuzz/corpus-$name"
    # (a crashing input is written beside the log, not into the source tree)
    if "$fuzzer" -max_total_time=60 -rss_limit_mb=2048 -artifact_prefix="build-fuzz/$name-" \
      "build-fuzz/corpus-$name" > "build-fuzz/$name.log" 2>&1; then
      echo "fuzz $name: passed"
    else
      echo "fuzz $name: FAILED (build-fuzz/$name.log):"
      tail -50 "build-fuzz/$name.log"
      fuzz=1
    fi
  done
fi

echo "==== verdict ===="
case "$sanitizer" in
  -1) echo "sanitizer run: not run (no build-asan/bin/tarvionex; scripts/test.sh builds it)" ;;
  0) echo "sanitizer run: passed" ;;
  *) echo "sanitizer run: FAILED" ;;
esac
case "$tsan" in
  -1) echo "thread sanitizer run: not run (no build-tsan/tests/test_midi_stress; scripts/test.sh builds it)" ;;
  0) echo "thread sanitizer run: passed" ;;
  *) echo "thread sanitizer run: FAILED" ;;
esac
if [ "$tests" -eq 0 ]; then echo "tests: passed"; else echo "tests: FAILED"; fi
if [ "${#fuzzers[@]}" -eq 0 ]; then
  echo "fuzzing: not run (no fuzz targets built; scripts/test.sh builds them with clang)"
elif [ "$fuzz" -eq 0 ]; then
  echo "fuzzing: passed"
else
  echo "fuzzing: FAILED"
fi
[ "$tests" -eq 0 ] && [ "$fuzz" -eq 0 ] && [ "$sanitizer" -le 0 ] && [ "$tsan" -le 0 ]
