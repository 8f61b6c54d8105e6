# Shared by the end-to-end scripts: a private working directory and XDG_RUNTIME_DIR for one run of the game.
set -euo pipefail
BIN=$1
SRC=$2
work=$(mktemp -d /tmp/ulvena-e2e.XXXXXX)
export XDG_RUNTIME_DIR=$work/xdg
mkdir -m 700 "$XDG_RUNTIME_DIR"
cd "$work"
fail() { echo "FAIL: $*" >&2; echo "--- stderr of the game:" >&2; cat "$work/stderr" >&2 2>/dev/null || true; exit 1; }
