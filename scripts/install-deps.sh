#!/usr/bin/env bash
# Installs every Debian 12 package needed to build, run and test the program.
set -euo pipefail
pkgs=(
  build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev
  libglfw3-dev libglew-dev libglm-dev libgl-dev
  libfreeimage-dev libfreetype-dev libfontconfig-dev fonts-liberation fonts-dejavu-core fonts-urw-base35
  libpoco-dev libtinyxml-dev liboscpack-dev librtmidi-dev librtaudio-dev libjack-jackd2-dev libasound2-dev
  libavcodec-dev libavformat-dev libavutil-dev libswscale-dev libavdevice-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth mesa-utils libgl1-mesa-dri x11-apps x11-utils ffmpeg glslang-tools
  jackd2 iproute2 util-linux liblo-tools python3 python3-rtmidi python3-liblo python3-numpy python3-pil
)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO=sudo
  export DEBIAN_FRONTEND=noninteractive
  echo "jackd2 jackd/tweak_rt_limits boolean false" | $SUDO debconf-set-selections || true
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
