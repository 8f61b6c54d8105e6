# The live audio as the device receives it. SDL's disk driver writes what the mixer sends to a file while keys
# drive the title menu; audio-probe explains that file as the title and level tracks at fitted gains plus sound
# effects, and the checks below hold those measurements to the game's numbers. A second run without a device
# must go on silently with its one line.
source "$(dirname "$0")/common.bash"
source "$(dirname "$0")/drive.bash"
probe=$BIN/audio-probe
[ -x "$probe" ] || fail "audio-probe missing in $BIN (build the audio-probe target)"

# The disk driver offers no default format, so the device opens at the fallback: 48 kHz, stereo, f32. The probe
# converts the tracks to exactly this format; a capture in any other format would not match them.
rate=48000
channels=2
level=ulvena  # the start level, whose track "New Game" fades to

now() { date +%s.%N; }
# value NAME < report: the number after NAME.
value() { awk -v k="$1" '$1 == k { print $2; exit }'; }
# within X LO HI: LO <= X <= HI.
within() { awk -v x="$1" -v lo="$2" -v hi="$3" 'BEGIN { exit !(x != "" && x + 0 >= lo + 0 && x + 0 <= hi + 0) }'; }
# check NAME LO HI: the report's NAME lies within [LO, HI].
check() {
  local v
  v=$(value "$1" <report)
  within "$v" "$2" "$3" || fail "$1 is ${v:-missing}, expected $2 to $3 (report: $work/report)"
}
# event N FIELD: a field of the report's Nth sound effect.
event() {
  awk -v n="$1" -v f="$2" '$1 == "event" && $2 == n { for (i = 3; i < NF; i += 2) if ($i == f) print $(i + 1) }' report
}
check_event() {
  local v
  v=$(event "$1" "$2")
  within "$v" "$3" "$4" || fail "effect $1: $2 is ${v:-missing}, expected $3 to $4 (report: $work/report)"
}

# Starts the game with the given environment, focuses its window and waits for the title screen.
start_at_title() {
  start_game "$@"
  focus_game
  expect_line "$(trace Title 0 0 Dressed)"
}

# Asks the game to close (SDL turns the signal into a close request for the window); it must end with status 0.
close_game() {
  kill -TERM $game
  for _ in $(seq 300); do kill -0 $game 2>/dev/null || break; sleep 0.1; done
  kill -0 $game 2>/dev/null && fail "the game did not end within 30 s of the close request"
  expect_exit_status_0
  [ ! -s stdout ] || fail "wrote to standard output"
}

# The music advances one frame step at a time, so on a slow machine a 1.5 s fade lasts longer than 1.5 s of
# sound. Waits (up to 120 s) until the track alone explains the capture's last quarter second at master 1 x
# music 1 x 0.2.
wait_music() {
  local out="" gain="" rest="" deadline=$((SECONDS + 120))
  while [ $SECONDS -lt $deadline ]; do
    kill -0 $game 2>/dev/null || fail "the game ended while waiting for the $1 track"
    out=$("$probe" out.raw $rate $channels "$1" 2>/dev/null || true)
    gain=$(value tail_gain <<<"$out")
    rest=$(value tail_unexplained <<<"$out")
    within "$gain" 0.199 0.201 && within "$rest" 0 0.01 && return 0
    sleep 0.2
  done
  fail "the $1 track never played alone at gain 0.2 (last: gain ${gain:-none}, unexplained ${rest:-none})"
}

# --- Run 1: the disk driver captures the title music, two menu moves and "New Game".
started=$(now)
start_at_title SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/out.raw"
wait_music title
down_at=$(now)
keys Down
expect_line "$(trace Title 1 0 Dressed)"
sleep 0.8
up_at=$(now)
keys Up
expect_line "$(trace Title 0 0 Dressed)" 2
sleep 0.8
return_at=$(now)
keys Return                      # "New Game"
expect_line "$(trace Playing 0 0 Dressed)"
wait_music $level
sleep 0.8                        # the probe matches the level's track on the capture's last half second
close_game
ended=$(now)
if grep -v -E '^(Trace: |CRITICAL: )' stderr; then
  fail "unexpected lines on standard error (the disk driver's own lines start with CRITICAL:)"
fi

"$probe" out.raw $rate $channels title $level >report 2>probe_err || fail "audio-probe: $(cat probe_err)"

# Every sample is finite and within the device's range; the file holds as much sound as the run took time
# (the driver writes in real time), which a wrong rate or channel count would miss by far.
check nonfinite 0 0
check peak 0.01 1.0
elapsed=$(awk -v a="$started" -v b="$ended" 'BEGIN { print b - a }')
captured=$(value seconds <report)
awk -v c="$captured" -v e="$elapsed" 'BEGIN { exit !(c >= 0.8 * e - 1.0 && c <= 1.05 * e + 0.2) }' ||
  fail "captured $captured s of sound in a run of $elapsed s"

# The title music: the title track itself, sample for sample, at master x music x 0.2 = 0.2, after a fade in.
check title_match 0.999 1.0
check title_unexplained 0 0.01
check title_gain 0.199 0.201
check title_gain_spread 0 0.001
check title_rms 0.005 1.0
title_peak=$(value title_peak <report)
track_peak=$(value title_track_peak <report)
within "$(awk -v a="$title_peak" -v b="$track_peak" 'BEGIN { print a / b }')" 0.198 0.202 ||
  fail "the title's peak $title_peak is not 0.2 x the track's $track_peak"
check title_fade_in_found 1 1
check title_fade_in_grid_error 0 0.05
check title_fade_in_drop 0 0.001

# Three effects and no other sound: two menu moves (a 700 Hz tone at 0.3 x 0.6 decaying by 0.9 a sample, so
# only about 2 ms long) and the confirm jingle (600 Hz for 40 ms, then 900 Hz for 60 ms, at 0.3).
check events 3 3
for n in 1 2; do
  check_event $n tone_hz 680 720
  check_event $n tone_amplitude 0.17 0.19
  check_event $n tone_error 0 0.05
  check_event $n length 0 0.01
done
check_event 3 g600 0.15 0.3
check_event 3 g900 0.15 0.3
check_event 3 g900_early 0 0.03
check_event 3 g600_late 0 0.03
check_event 3 peak 0.27 0.32
check_event 3 length 0.08 0.12
# Each effect sits where its key was pressed: the gaps between them match the gaps between the key presses.
gap_ok() {
  awk -v s1="$(event "$1" start)" -v s2="$(event "$2" start)" -v k1="$3" -v k2="$4" \
    'BEGIN { d = (s2 - s1) - (k2 - k1); exit !(s1 != "" && s2 != "" && d >= -0.4 && d <= 0.4) }'
}
gap_ok 1 2 "$down_at" "$up_at" || fail "the two move tones are not as far apart as Down and Up"
gap_ok 2 3 "$up_at" "$return_at" || fail "the jingle is not as far after the second move tone as Return after Up"

# "New Game": the level's track starts after the jingle and fades in while the title fades out, with equal power
# (a^2 + b^2 stays 0.2^2; both sit at 0.2 x sqrt(0.5) where they cross), in the 90 frame steps of 1.5 s. The two
# players' volumes are set one after the other, so for one mixer chunk one of them may lag a step (1/90).
check level_match 0.999 1.0
check fade_found 1 1
check fade_after_jingle 0 8
# Its length in sound follows the frame rate (slow on a loaded software GPU); the 1/90 grid proves the game time.
check fade_seconds 1.4 120
check fade_blocks 10 100000
check fade_grid_error 0 0.05
check fade_power_error 0 0.02
check fade_mid_gain 0.139 0.144
check fade_title_rise 0 0.001
check fade_level_drop 0 0.001
check level_gain 0.199 0.201
check level_gain_spread 0 0.001
check level_unexplained 0 0.01
check title_after_fade 0 0.001
cat report
echo "run_seconds $elapsed"
rm -f out.raw  # some megabytes; kept only when a check fails

# --- Run 2: no device. One line says so, and the menu sounds and both tracks (still rendered) change nothing.
start_at_title SDL_AUDIODRIVER=dummy
keys Down Up
expect_line "$(trace Title 0 0 Dressed)" 2
keys Return
expect_line "$(trace Playing 0 0 Dressed)"
keys Escape
expect_line "$(trace Paused 0 0 Dressed)"
close_game
lines=$(grep -cxF 'Audio: no output device available, continuing without sound' stderr || true)
[ "$lines" -eq 1 ] || fail "expected the no-device line once, got it $lines times"
if grep -v -E '^(Trace: |Audio: no output device available, continuing without sound$)' stderr; then
  fail "unexpected lines on standard error without an audio device"
fi
echo "ok"
