# shellcheck shell=bash
# Sourced by the scripts that run the real windows: builds the pieces and
# starts a virtual X server.

# stage_build <build dir> <jobs>: the launcher, the wizard, the engine with
# both layers and the tools. They land side by side in <build dir>/bin, laid
# out as installed, and run from there.
stage_build() {
  cmake --build "$1" -j "$2" --target rivolet rivolet-autopilot make-host-playlist velmoria-burn \
    tesmond zelk zelk_aspi_emu zelk_aspi_sg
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
