#!/usr/bin/env bash
# Runs inside the private network namespace: first the tests (ctest), then the fuzz targets when
# they are built (build-fuzz/, clang), each step with its own heading and its own verdict, so that a
# fuzz failure and a test failure read differently. The exit status is non-zero when either failed.
set -euo pipefail
cd "$(dirname "$0")/.."
ip link set lo up
export JACK_DEFAULT_SERVER="tvx_$$"
jackd -n "$JACK_DEFAULT_SERVER" -r -d dummy -r 48000 -p 256 > build/jackd.log 2>&1 &
JACKD_PID=$!
trap 'kill "$JACKD_PID" 2>/dev/null || true' EXIT
jack_wait -s "$JACK_DEFAULT_SERVER" -w -t 10 > /dev/null || echo "jackd did not start: MIDI tests will fail"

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
    if "$fuzzer" -max_total_time=60 -rss_limit_mb=2048 "build-fuzz/corpus-$name" > "build-fuzz/$name.log" 2>&1; then
      echo "fuzz $name: passed"
    else
      echo "fuzz $name: FAILED (build-fuzz/$name.log):"
      tail -50 "build-fuzz/$name.log"
      fuzz=1
    fi
  done
fi

echo "==== verdict ===="
if [ "$tests" -eq 0 ]; then echo "tests: passed"; else echo "tests: FAILED"; fi
if [ "${#fuzzers[@]}" -eq 0 ]; then
  echo "fuzzing: not run (no fuzz targets built; scripts/test.sh builds them with clang)"
elif [ "$fuzz" -eq 0 ]; then
  echo "fuzzing: passed"
else
  echo "fuzzing: FAILED"
fi
[ "$tests" -eq 0 ] && [ "$fuzz" -eq 0 ]
