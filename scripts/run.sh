#!/usr/bin/env bash
# Installs what is needed, builds, and burns a sample playlist (three short
# tracks: two WAV files and an MP3) through the whole engine to an emulated
# recorder. The disc image lands in build/run/ as disc.bin and disc.cue; bchunk
# then splits it back into one WAV file per track.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/release -j "$(nproc)" --target velmoria-burn

run=build/run
rm -rf "$run" && mkdir -p "$run"
sox -n -r 44100 -c 2 -b 16 "$run/01 Low tone.wav" synth 4 sine 220 vol 0.5
sox -n -r 22050 -c 1 -b 16 "$run/02 Sweep.wav" synth 3 sine 300-3000 vol 0.5
sox -n -r 44100 -c 2 -b 16 "$run/tone.wav" synth 5 sine 440 vol 0.5
lame --quiet "$run/tone.wav" "$run/03 High tone.mp3" && rm "$run/tone.wav"

# One emulated unit with a blank 74-minute disc; it poses as a model that the
# engine drives with its generic ATAPI recorder driver.
cat >"$run/units" <<UNITS
[unit]
medium = cdr74
image = disc
UNITS

cd "$run"
echo "Writing; the recorder is given two minutes to fixate the disc, as a real one needs."
ZELK_ASPI_LAYER=emu ZELK_EMU_UNITS="$PWD/units" ../release/tools/velmoria-burn \
  "01 Low tone.wav" "02 Sweep.wav" "03 High tone.mp3"

echo
cat disc.cue
bchunk -w disc.bin disc.cue track >/dev/null
ls -l track*.wav
