# shellcheck shell=bash
# Sourced by the scripts that run the real windows: builds the pieces, copies
# them side by side, and starts a virtual X server.

# stage_build <build dir> <jobs>: the launcher, the wizard, the engine with
# both layers, and the tools that write a playlist and click the windows.
stage_build() {
  cmake --build "$1" -j "$2" \
    --target rivolet rivolet-autopilot make-host-playlist tesmond zelk zelk_aspi_emu zelk_aspi_sg
}

# stage_copy <build dir> <bin dir>
# The launcher binds the wizard library from its own folder and the wizard the
# engine from its; both find their neighbours by their real folder, so the
# pieces are copied side by side as they would be installed.
stage_copy() {
  mkdir -p "$2"
  cp "$1/wizard/rivolet" "$1/wizard/libtesmond.so" "$1/tools/rivolet-autopilot" \
    "$1/engine/libzelk.so" "$1/engine/libzelk_aspi_emu.so" "$1/engine/libzelk_aspi_sg.so" "$2/"
  cp -r "$1/engine/MSG" "$2/"
}

# stage_xvfb <folder>: a virtual X server on a display number it picks
# itself, ended when the calling script ends; sets xvfb_display to ":N".
stage_xvfb() {
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$1/xvfb.display" 2>"$1/xvfb.log" &
  xvfb=$!
  trap 'kill "$xvfb" 2>/dev/null || true' EXIT
  for _ in $(seq 100); do
    [ -s "$1/xvfb.display" ] && break
    sleep 0.1
  done
  [ -s "$1/xvfb.display" ] || { echo "Xvfb did not start:" >&2; cat "$1/xvfb.log" >&2; return 1; }
  # shellcheck disable=SC2034  # read by the sourcing script
  xvfb_display=:$(cat "$1/xvfb.display")
}
