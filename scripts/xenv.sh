# Sourced by the run and test scripts: a private XDG_RUNTIME_DIR, and an Xvfb display when there is none.
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$(mktemp -d /tmp/ulvena-xdg.XXXXXX)}
chmod 700 "$XDG_RUNTIME_DIR"
ulvena_started_xvfb=""
if [ -z "${DISPLAY:-}" ]; then
  fifo=$(mktemp -u /tmp/ulvena-xvfb.XXXXXX)
  mkfifo "$fifo"
  Xvfb -displayfd 3 -screen 0 1280x720x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
  ulvena_started_xvfb=$!
  read -r display_number <"$fifo"
  rm -f "$fifo"
  export DISPLAY=":$display_number"
  trap 'kill $ulvena_started_xvfb 2>/dev/null || true' EXIT
fi
