#!/usr/bin/env bash
# One run of the real windows, the way the README tells a newcomer to burn
# their own files: a host playlist made by make-host-playlist from the run's
# own files, and the launcher and the wizard as they lie in the build's bin
# folder, on a virtual X server, clicked through to a written disc by
# rivolet-autopilot against an emulated recorder. The playlist is moved
# after it was written. Then the MP3 data CD choice, which starts a stand-in
# data CD program. Uses the build in build/release; the pictures of the pages
# land in build/release/window-run/pages.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib/stage.sh

build=build/release
stage_build "$build" "$(nproc)"
bin=$PWD/$build/bin
run=$PWD/$build/window-run
rm -rf "$run" && mkdir -p "$run/A/music" "$run/config"

# Three short tracks: one already in disc form, one that is resampled and
# made stereo, one that is decoded.
sox -n -r 44100 -c 2 -b 16 "$run/A/music/01 Low tone.wav" synth 3 sine 220 vol 0.5
sox -n -r 22050 -c 1 -b 16 "$run/A/music/02 Sweep.wav" synth 2 sine 300-3000 vol 0.5
sox -n -r 44100 -c 2 -b 16 "$run/tone.wav" synth 3 sine 440 vol 0.5
lame --quiet "$run/tone.wav" "$run/A/music/03 High tone.mp3"
rm "$run/tone.wav"
sources=("01 Low tone.wav" "02 Sweep.wav" "03 High tone.mp3")
"$bin/make-host-playlist" "$run/A/list.qpl" "$run/A/music"/*
# The playlist and its music move away from where the playlist says it was
# written; the launcher finds the tracks only by re-rooting the entries.
mv "$run/A" "$run/B"

# Normalization off, so that the disc holds the first track's samples as
# they are.
printf '%s\n' 'Velmoria Settings Version 1' '' \
  '[Software\velmoria\Velmoria Meldora Flarex! AudioCD Add-on\PlaylistOptions]' \
  '"NormalizeAllTracks"=dword:00000000' >"$run/config/HKEY_CURRENT_USER.reg"
printf '[unit]\nmedium = cdr74\nimage = disc\n' >"$run/units"

stage_xvfb "$run"
(cd "$run" && DISPLAY=$xvfb_display QT_QPA_PLATFORM=xcb VELMORIA_CONFIG_DIR="$run/config" VELMORIA_STATE_DIR="$run/state" \
  ZELK_ASPI_LAYER=emu ZELK_EMU_UNITS="$run/units" "$bin/rivolet-autopilot" "$run/pages" -p "$run/B/list.qpl")

fail() {
  echo "window run: $*" >&2
  exit 1
}
if ! [ -s "$run/disc.bin" ] || ! [ -s "$run/disc.cue" ]; then fail "no disc image in $run"; fi
(cd "$run" && bchunk -w disc.bin disc.cue track >/dev/null)
tracks=("$run"/track*.wav)
[ "${#tracks[@]}" -eq "${#sources[@]}" ] ||
  fail "the disc holds ${#tracks[@]} tracks, the playlist ${#sources[@]}"

# A track may be longer than its source by the padding to whole sectors and
# by the next track's 2-second pregap.
for i in "${!sources[@]}"; do
  source=$run/B/music/${sources[$i]}
  if [[ $source == *.mp3 ]]; then
    # sox here reads no MP3; lame decodes it without the encoder's delay.
    lame --quiet --decode "$source" "$run/decoded.wav"
    source=$run/decoded.wav
  fi
  want=$(soxi -D "$source")
  got=$(soxi -D "${tracks[$i]}")
  awk -v want="$want" -v got="$got" 'BEGIN { exit !(got >= want - 0.05 && got <= want + 2.1) }' ||
    fail "track $((i + 1)) lasts ${got}s, its source ${want}s"
done

# The first track's samples are on the disc unchanged.
sox "$run/B/music/${sources[0]}" -t raw "$run/source.raw"
sox "${tracks[0]}" -t raw "$run/track.raw"
cmp -n "$(stat -c %s "$run/source.raw")" "$run/source.raw" "$run/track.raw" >/dev/null ||
  fail "track 1 does not hold the samples of ${sources[0]}"
echo "window run: ${#tracks[@]} tracks written; pictures of the pages in $run/pages"

# The launcher itself as it lies in the bin folder: its usage, and without a
# screen one line that says so instead of the toolkit's abort.
"$bin/rivolet" --help | grep -q -- '-p <playlist>' || fail "rivolet --help shows no usage"
status=0
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$bin/rivolet" -p "$run/B/list.qpl" \
  2>"$run/no-display.txt" || status=$?
if [ "$status" -ne 2 ] || ! grep -q '^rivolet: no display found' "$run/no-display.txt"; then
  fail "rivolet without a screen ended with $status: $(cat "$run/no-display.txt")"
fi

# The MP3 data CD choice starts the data CD program from its folder with the
# launcher's own arguments; a stand-in records them.
mkdir -p "$run/flarex-home"
printf '#!/bin/sh\nprintf "%%s\\n" "$@" >"%s"\n' "$run/flarex-args" >"$run/flarex-home/flarex"
chmod +x "$run/flarex-home/flarex"
printf '%s\n' '' '[SOFTWARE\velmoria\Velmoria Flarex! Add-on]' \
  "\"AppDir\"=\"$run/flarex-home\"" >>"$run/config/HKEY_CURRENT_USER.reg"
(cd "$run" && DISPLAY=$xvfb_display QT_QPA_PLATFORM=xcb VELMORIA_CONFIG_DIR="$run/config" VELMORIA_STATE_DIR="$run/state" \
  "$bin/rivolet-autopilot" "$run/pages-data-cd" --data-cd -p "$run/B/list.qpl")
for _ in $(seq 50); do
  [ -s "$run/flarex-args" ] && break
  sleep 0.1
done
[ "$(cat "$run/flarex-args" 2>/dev/null)" = "$(printf '%s\n' -p "$run/B/list.qpl")" ] ||
  fail "the data CD program was not started with the playlist: $(cat "$run/flarex-args" 2>/dev/null)"
echo "window run: the MP3 data CD choice started the data CD program with -p $run/B/list.qpl"
