#!/usr/bin/env bash
# The main job: installs what is needed, builds, writes a sample host playlist
# of a few WAV and MP3 tracks, and starts the launcher on it, as the media
# player would. Without a reachable recorder the engine talks to an emulated
# one whose disc image lands in build/run/. The launcher, the libraries and
# the tools run from the build's own folder build/release/bin.
#
# At a desktop ($DISPLAY or $WAYLAND_DISPLAY) the launcher opens and a person
# clicks through the wizard. Without a screen the same windows run on a
# virtual X server and rivolet-autopilot clicks them through to a written disc,
# saving a picture of every page; bchunk then splits the image into tracks.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib/stage.sh

bash scripts/install-deps.sh

build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
stage_build "$build" "$(nproc)"
bin=$PWD/$build/bin

run=$PWD/build/run
rm -rf "$run" && mkdir -p "$run/music" "$run/config"

music=$run/music
sox -n -r 44100 -c 2 -b 16 "$music/01 Low tone.wav" synth 4 sine 220 vol 0.5
sox -n -r 22050 -c 1 -b 16 "$music/02 Sweep.wav" synth 3 sine 300-3000 vol 0.5
sox -n -r 44100 -c 2 -b 16 "$music/tone.wav" synth 5 sine 440 vol 0.5
lame --quiet "$music/tone.wav" "$music/03 High tone.mp3"
sox -n -r 44100 -c 2 -b 16 "$music/chord.wav" synth 6 sine 262 sine 330 sine 392 vol 0.3
lame --quiet "$music/chord.wav" "$music/04 Chord.mp3"
rm "$music/tone.wav" "$music/chord.wav"
playlist=$run/sample.qpl
"$bin/make-host-playlist" "$playlist" "$music"/*

# A recorder is reachable when the SG_IO layer can reach one: a generic SCSI
# node of a CD-ROM or write-once unit (types 5 and 4) that opens read-write.
real_recorder=no
for dev in /sys/class/scsi_generic/sg*; do
  [ -e "$dev/device/type" ] || continue
  case "$(cat "$dev/device/type")" in 4 | 5) ;; *) continue ;; esac
  node=/dev/$(basename "$dev")
  if (exec 3<>"$node") 2>/dev/null; then
    real_recorder=yes
    echo "Recorder reachable at $node; the launcher will use it."
  fi
done

# The run's settings live in its own store, so that a setting made in an
# earlier run (simulation, another unit) does not change this one.
export VELMORIA_CONFIG_DIR=$run/config
if [ "$real_recorder" = no ]; then
  # One emulated unit with a blank 74-minute disc; it poses as a model that
  # the engine drives with its generic ATAPI recorder driver.
  printf '[unit]\nmedium = cdr74\nimage = disc\n' >"$run/units"
  export ZELK_ASPI_LAYER=emu ZELK_EMU_UNITS=$run/units
  echo "No recorder reachable: using an emulated one; its disc image goes to $run/disc.bin."
fi

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "Starting the launcher; choose Audio CD and follow the wizard."
  (cd "$run" && "$bin/rivolet" -p "$playlist")
else
  stage_xvfb "$run"
  echo "No screen: the windows run on the virtual display $xvfb_display and are clicked through."
  (cd "$run" && DISPLAY=$xvfb_display QT_QPA_PLATFORM=xcb \
    "$bin/rivolet-autopilot" "$run/pages" -p "$playlist")
fi

if [ -s "$run/disc.bin" ]; then
  echo
  cat "$run/disc.cue"
  (cd "$run" && bchunk -w disc.bin disc.cue track >/dev/null && ls -l track*.wav)
  echo
  echo "Disc image: $run/disc.bin and $run/disc.cue"
fi
if [ -d "$run/pages" ]; then
  echo "Pictures of the pages: $run/pages/"
  ls "$run/pages"
fi
echo
echo "The launcher and the tools are in $bin; to burn your own files:"
echo "  $bin/make-host-playlist ~/burn.qpl ~/Music/*.mp3"
echo "  $bin/rivolet -p ~/burn.qpl"
