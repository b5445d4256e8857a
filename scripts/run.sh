#!/usr/bin/env bash
# Installs what is missing, builds the program and runs it with the shipped data in bin/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build --target tarvionex -j"$(nproc)"
exec ./bin/tarvionex
