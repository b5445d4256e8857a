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
if [ -x build-asan/bin/tarvionex ]; then
  # 300 frames of the program built with the sanitizers, on a copy of the shipped data: any memory error,
  # and any leak at exit, fails. Mesa's driver is preloaded so that it stays loaded until the leak check
  # (unloaded, its own blocks could not be named); tools/lsan-thirdparty.supp names third-party leaks only.
  echo "== sanitizer run of the program: 300 frames"
  run_base=$(mktemp -d /tmp/tvx_asan_XXXXXX)
  cp -r bin/config.csv bin/MIDIMap.csv bin/data bin/shaders "$run_base/"
  preload=$(ldd build-asan/bin/tarvionex | awk '/libasan/ {print $3; exit}')
  for driver in /usr/lib/*/dri/swrast_dri.so; do [ -f "$driver" ] && preload="$preload:$driver" && break; done
  run_status=0
  TVX_BASE_DIR="$run_base/" TVX_STOP_AFTER_FRAMES=300 \
    LSAN_OPTIONS="suppressions=$PWD/tools/lsan-thirdparty.supp" ASAN_OPTIONS=detect_leaks=1 \
    timeout 300 xvfb-run -a -s '-screen 0 1920x1080x24' env LD_PRELOAD="$preload" build-asan/bin/tarvionex \
    > build-asan/run.log 2>&1 || run_status=$?
  if [ "$run_status" -ne 0 ] || grep -q "Sanitizer" build-asan/run.log; then
    echo "sanitizer run failed (exit $run_status):"; tail -60 build-asan/run.log; status=1
  fi
  rm -rf "$run_base"
fi
xvfb-run -a -s '-screen 0 1920x1080x24' ctest --test-dir build --output-on-failure -j"$(nproc)" || status=$?
exit $status
