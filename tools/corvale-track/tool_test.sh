#!/usr/bin/env bash
# Runs corvale-track on the shipped tracks and on broken input: messages, exit codes and the WAV it writes.
set -u
tool=$1
root=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

for f in "$root"/assets/music/*.track; do
  out=$("$tool" check "$f") || fail "check $f exited $?: $out"
  [ -z "$out" ] || fail "check $f printed: $out"
done

printf '# Sounds\npad: sine 1\n\n# Layers\n## lead\npad 0 0\n' > "$work/bad.track"
out=$("$tool" check "$work/bad.track"); code=$?
[ $code -eq 1 ] || fail "bad track exit $code"
[ "$out" = "$work/bad.track:6: note needs duration" ] || fail "bad track printed: $out"

printf '# Meta\ntitle ok\ndescription caf\xe9\n' > "$work/latin1.track"
out=$("$tool" check "$work/latin1.track"); code=$?
[ $code -eq 1 ] || fail "latin-1 track exit $code"
[ "$out" = "$work/latin1.track:3: not UTF-8 text" ] || fail "latin-1 track printed: $out"

"$tool" >/dev/null 2>&1 && fail "no arguments accepted"
"$tool" check >/dev/null 2>&1 && fail "check without a file accepted"
"$tool" check "$work/missing.track" >/dev/null 2>&1 && fail "missing file accepted"

out=$("$tool" render "$root/assets/music/title.track" "$work/title.wav") || fail "render title: $out"
echo "$out"
echo "$out" | grep -q "rendered in" || fail "no render time printed"
[ -s "$work/title.wav" ] || fail "no WAV written"
head -c 4 "$work/title.wav" | grep -q RIFF || fail "not a WAV file"

printf '@import _sounds.track\n# Layers\n## l\nnowhere 0 0 1\n' > "$work/lost.track"
err=$("$tool" render "$work/lost.track" "$work/lost.wav" 2>&1 >/dev/null); code=$?
[ $code -eq 1 ] || fail "render with a missing sound exit $code"
echo "$err" | grep -q "import $work/_sounds.track: cannot be read" || fail "missing import not reported: $err"
echo "$err" | grep -q "sound 'nowhere' not found" || fail "render error not reported: $err"
echo "corvale-track tool: all checks passed"
