#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test: a plain build with
# one run of the real windows on a virtual X server, the SG_IO layer against
# a real kernel's CD-ROM units in two virtual machines, a Release build, the
# whole suite again under AddressSanitizer and UndefinedBehaviorSanitizer,
# the threaded tests under ThreadSanitizer, a build with clang, and the
# fuzz targets.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen

build() {  # build <dir> <sanitizers> [<build type>]
  cmake -S . -B "$1" -G Ninja -DCMAKE_BUILD_TYPE="${3:-RelWithDebInfo}" -DVELMORIA_SANITIZE="$2" \
    >/dev/null
  cmake --build "$1" -j "$jobs"
}

build build/release ""
(cd build/release && ctest --output-on-failure -j "$jobs")
# The SG_IO layer through a real kernel: QEMU's emulated CD-ROM units on
# virtio-scsi and on AHCI, under software emulation (a few minutes).
bash scripts/qemu-sg-test.sh build/release/bin
# The real windows once, clicked through to a disc on the emulated recorder.
bash scripts/window-run-test.sh

# -O3 inlines further, and the compiler then warns where -O2 does not.
build build/rel-o3 "" Release
(cd build/rel-o3 && ctest --output-on-failure -j "$jobs")

build build/asan "address,undefined"
(cd build/asan && ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --output-on-failure -j "$jobs")

# One whole burn through the engine to an emulated recorder, leak checking
# on: unloading the engine and its layer must leave nothing behind.
burn=$(mktemp -d)
burner=$PWD/build/asan/bin/velmoria-burn
trap 'rm -rf "$burn"' EXIT
sox -n -r 44100 -c 2 -b 16 "$burn/tone.wav" synth 3 sine 440 vol 0.5
printf '[unit]\nmedium = cdr74\nimage = disc\n' >"$burn/units"
(cd "$burn" && ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ZELK_ASPI_LAYER=emu ZELK_EMU_UNITS="$burn/units" \
  "$burner" tone.wav)
test -s "$burn/disc.bin" && test -s "$burn/disc.cue"

build build/tsan "thread"
(cd build/tsan && TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  ctest --output-on-failure -j "$jobs" -R 'Threads\.')

# clang warns where g++ does not (unused constants, typeid operands): the
# whole tree builds with it too.
cmake -S . -B build/clang -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build build/clang -j "$jobs"

# The parsers of outside input under libFuzzer, a short run each.
cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORIA_FUZZ=ON \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
ninja -C build/fuzz tests/fuzz/all
(cd build/fuzz && ctest --output-on-failure -j "$jobs" -L fuzz)
