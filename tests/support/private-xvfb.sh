# Sourced by with-xvfb.sh and with-weston.sh.
#
# start_private_xvfb SCREEN SCRATCH
# Starts Xvfb with one screen of SCREEN (WIDTHxHEIGHTxDEPTH) on a display number the server
# picks itself (-displayfd: no race with other servers over lock files), its log in
# SCRATCH/xvfb.log. Sets xvfb_pid, for the caller to stop, and xvfb_display (":N"). Returns 1,
# with the log's end on stderr, when the server is not up within 20 s, ten times what it takes.
start_private_xvfb() {
  local screen_size="$1" scratch="$2" i
  # -noreset: without it the server resets when its last client leaves, and a program that
  # connects in that moment is refused (a test that starts one viewer after another).
  Xvfb -displayfd 3 -screen 0 "$screen_size" -nolisten tcp -noreset 3>"$scratch/display" \
    >"$scratch/xvfb.log" 2>&1 &
  xvfb_pid=$!
  for ((i = 0; i < 200; i++)); do
    if [ -s "$scratch/display" ]; then
      xvfb_display=":$(head -n1 "$scratch/display")"
      return 0
    fi
    sleep 0.1
  done
  echo "$(basename "$0"): Xvfb did not come up in 20 s" >&2
  tail -n 20 "$scratch/xvfb.log" >&2
  return 1
}
