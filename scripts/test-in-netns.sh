#!/usr/bin/env bash
# Runs inside the private network namespace.
set -euo pipefail
cd "$(dirname "$0")/.."
ip link set lo up
export JACK_DEFAULT_SERVER="tvx_$$"
jackd -n "$JACK_DEFAULT_SERVER" -r -d dummy -r 48000 -p 256 > build/jackd.log 2>&1 &
JACKD_PID=$!
trap 'kill "$JACKD_PID" 2>/dev/null || true' EXIT
jack_wait -s "$JACK_DEFAULT_SERVER" -w -t 10 > /dev/null || echo "jackd did not start: MIDI tests will fail"
status=0
for fuzzer in build-fuzz/fuzz_*; do
  [ -x "$fuzzer" ] || continue
  echo "== $(basename "$fuzzer"): 60 s"
  mkdir -p "build-fuzz/corpus-$(basename "$fuzzer")"
  "$fuzzer" -max_total_time=60 -rss_limit_mb=2048 "build-fuzz/corpus-$(basename "$fuzzer")" > "build-fuzz/$(basename "$fuzzer").log" 2>&1 \
    || { echo "$(basename "$fuzzer") failed:"; tail -50 "build-fuzz/$(basename "$fuzzer").log"; status=1; }
done
if [ -x build-tsan/tests/test_midi_stress ]; then
  echo "== ThreadSanitizer: MIDI stress test"
  TSAN_OPTIONS="halt_on_error=1 exitcode=66" build-tsan/tests/test_midi_stress > build-tsan/test_midi_stress.log 2>&1 \
    || { echo "MIDI stress test under ThreadSanitizer failed:"; tail -80 build-tsan/test_midi_stress.log; status=1; }
fi
xvfb-run -a -s '-screen 0 1920x1080x24' ctest --test-dir build --output-on-failure -j"$(nproc)" || status=$?
exit $status
