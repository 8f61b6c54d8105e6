// Every parse message of the track format, exactly as written, on the right line.
#include <gtest/gtest.h>

#include <string>

#include "corvale/src/track/format/parser.h"

namespace corvale {
namespace {

// One failing input, the exact error text it must produce, and the line number the parser must
// report for it.
struct MessageCase {
  std::string text;
  std::string message;
  // Counted from 1: an error on the first line of the text expects 1.
  uint32_t line;
};

// Test names show the input with its line breaks as " | ".
std::ostream& operator<<(std::ostream& os, const MessageCase& c) {
  // Rebuilds the input one character at a time: a newline becomes " | ", a carriage return becomes
  // the two characters backslash and r, and every other character is copied as it is, so CR LF
  // inputs print differently from LF ones.
  std::string shown;
  for (char ch : c.text)
    shown += ch == '\n' ? std::string(" | ") : ch == '\r' ? std::string("\\r") : std::string(1, ch);
  return os << shown;
}

// Runs the single test below once for each MessageCase that the INSTANTIATE_TEST_SUITE_P groups
// supply.
class ParseMessages : public ::testing::TestWithParam<MessageCase> {};

TEST_P(ParseMessages, FailsWithMessageOnLine) {
  const MessageCase& c = GetParam();
  Result<Track, ParseError> r = parse_track(c.text);
  // ASSERT rather than EXPECT, so that error() is only read from a result that actually failed.
  ASSERT_FALSE(r.ok()) << "parsed although it should fail";
  // The comparison is exact, so quoting, punctuation and the echoed token in the message must
  // match character for character.
  EXPECT_EQ(r.error().message, c.message);
  EXPECT_EQ(r.error().line, c.line);
}

const std::string S = "# Sounds\n";
const std::string L = "# Layers\n## lead\n";
const std::string M = "# Motifs\n## theme\n";
const std::string U = L + "motif theme 0 harp\n";  // a layer whose last line is a motif use

INSTANTIATE_TEST_SUITE_P(
    Sections, ParseMessages,
    ::testing::Values(
        MessageCase{"\n@tempo 90\n\nfoo bar\n", "content before any section header (use '# Sounds' or '# Layer Name')",
                    4},
        MessageCase{"# Tunings\n1 9/8\n", "content directly under a group header (start a '## <name>' subsection)", 2},
        MessageCase{"# Layers\nsine 0 0 1\n", "content directly under a group header (start a '## <name>' subsection)",
                    2},
        MessageCase{"# WaveTables\n", "'# Wavetables' was renamed: use '# Waves'", 1},
        MessageCase{"# Layer Bass\n", "'# Layer Bass' was removed: use '## Bass' under a '# Layers' header", 1},
        MessageCase{"# Motif   big theme \n",
                    "'# Motif big theme' was removed: use '## big theme' under a '# Motifs' header", 1},
        MessageCase{"# Tuning just\n", "'# Tuning just' was removed: use '## just' under a '# Tunings' header", 1},
        MessageCase{"# Meta\ntitle\n", "meta 'title' needs a value", 2},
        MessageCase{"# Meta\nauthor   \t\n", "meta 'author' needs a value", 2},
        MessageCase{"# Meta\ncomposer Bob\n", "unknown meta key 'composer'", 2},
        MessageCase{"# Meta\nTitle Song\n", "unknown meta key 'Title'", 2},
        MessageCase{"# Subtitles\nsoon hello\n", "invalid number for subtitle beat: 'soon'", 2}));

INSTANTIATE_TEST_SUITE_P(
    Sounds, ParseMessages,
    ::testing::Values(
        MessageCase{S + "pad sine 1\n", "sound definition needs ':'", 2},
        MessageCase{S + "  : sine 1\n", "sound name empty", 2},
        MessageCase{S + "x: noise\n", "missing value for 'noise'", 2},
        MessageCase{S + "x: sine 1, attack\n", "missing value for 'attack'", 2},
        MessageCase{S + "x: attack slow\n", "invalid number for duration: 'slow'", 2},
        MessageCase{S + "x: decay 2 fast\n", "unknown curve 'fast' (expected linear, ease-in, ease-out or ease)", 2},
        MessageCase{S + "x: sustain loud\n", "invalid number for sustain: 'loud'", 2},
        MessageCase{S + "x: vol-jitter 1..2\n", "invalid number for vol-jitter: '1..2'", 2},
        MessageCase{S + "x: vibrato 5\n", "vibrato needs <rate> <depth>", 2},
        MessageCase{S + "x: tremolo 5\n", "tremolo needs <rate> <depth>", 2},
        MessageCase{S + "x: vibrato 5 deep\n", "invalid number for vibrato: 'deep'", 2},
        MessageCase{S + "x: slide 2\n", "slide needs <amount> <time>", 2},
        MessageCase{S + "x: slide 2 x\n", "invalid number for slide time: 'x'", 2},
        MessageCase{S + "x: arpeggio 0 4 7\n", "arpeggio needs 'rate <steps per second>'", 2},
        MessageCase{S + "x: arpeggio 0 4 rate 0\n", "arpeggio needs 'rate <steps per second>'", 2},
        MessageCase{S + "x: arpeggio 0 4 rate nan\n", "arpeggio needs 'rate <steps per second>'", 2},
        MessageCase{S + "x: arpeggio 0 4 rate\n", "arpeggio rate needs a value", 2},
        MessageCase{S + "x: arpeggio 0 up rate 4\n", "invalid number for arpeggio offset: 'up'", 2},
        MessageCase{S + "x: steps -3\n", "invalid steps count '-3'", 2},
        MessageCase{S + "x: steps 4294967296\n", "invalid steps count '4294967296'", 2},
        MessageCase{S + "x: voice la tilt\n", "voice 'tilt' needs a value", 2},
        MessageCase{S + "x: voice la breathiness much\n", "invalid number for breathiness: 'much'", 2},
        MessageCase{S + "x: voice la ensemble\n", "voice 'ensemble' needs a singer count", 2},
        MessageCase{S + "x: voice la ensemble many\n", "invalid ensemble count 'many'", 2},
        MessageCase{S + "x: voice la pitch 2\n", "unknown voice parameter 'pitch'", 2},
        MessageCase{S + "x: sample kick.wav\n", "sample needs a quoted file: sample \"kick.wav\"", 2},
        MessageCase{S + "x: sample \"kick.wav\" @\n", "sample range needs '<low>..<high>' after '@'", 2},
        MessageCase{S + "x: sample \"kick.wav\" @3\n", "sample range must be '<low>..<high>'", 2},
        MessageCase{S + "x: sample \"kick.wav\" @ 3\n", "sample range must be '<low>..<high>'", 2},
        MessageCase{S + "x: sample \"kick.wav\" loud\n", "unexpected sample token 'loud'", 2},
        MessageCase{S + "x: sample \"kick.wav\" @a..2\n", "invalid number for sample range low: 'a'", 2},
        MessageCase{S + "x: sample \"kick.wav\" @1..\n", "invalid number for sample range high: ''", 2},
        MessageCase{S + "x: sample \"kick.wav\n", "unterminated note text (missing '\"')", 2},
        MessageCase{S + "x: wave blob\n", "wave needs <name> <weight>", 2},
        MessageCase{S + "x: wave@x blob 1\n", "invalid number for multiplier: 'x'", 2},
        MessageCase{S + "x: wave blob heavy\n", "invalid number for wave weight: 'heavy'", 2},
        MessageCase{S + "x: square 1 duty\n", "duty needs a width in 0..1", 2},
        MessageCase{S + "x: sine 1 duty 1.5\n", "duty must be within 0..1", 2},
        MessageCase{S + "x: sine 1 duty -0.1\n", "duty must be within 0..1", 2},
        MessageCase{S + "x: sine 1 foo\n", "unexpected harmonic token 'foo' (only 'duty <width>')", 2},
        MessageCase{S + "x: vibratto 5 0.2\n", "unexpected harmonic token '0.2' (only 'duty <width>')", 2},
        MessageCase{S + "x: saw@two 1\n", "invalid number for multiplier: 'two'", 2},
        MessageCase{S + "x: saw loud\n", "invalid number for saw: 'loud'", 2}));

INSTANTIATE_TEST_SUITE_P(
    TuningsAndWaves, ParseMessages,
    ::testing::Values(
        MessageCase{"# Tunings\n## t\nequal\n", "equal needs a step count", 3},
        MessageCase{"# Tunings\n## t\nequal x\n", "invalid step count 'x'", 3},
        MessageCase{"# Tunings\n## t\nequal -12\n", "invalid step count '-12'", 3},
        MessageCase{"# Tunings\n## t\nequal 1025\n", "too many equal steps '1025' (at most 1024)", 3},
        MessageCase{"# Tunings\n## t\nequal 99999999999999999999\n", "invalid step count '99999999999999999999'", 3},
        MessageCase{"# Tunings\n## t\nperiod\n", "period needs a ratio", 3},
        MessageCase{"# Tunings\n## t\n1 3/0\n", "ratio has zero denominator", 3},
        MessageCase{"# Tunings\n## t\n1 a/2\n", "invalid number for ratio numerator: 'a'", 3},
        MessageCase{"# Tunings\n## t\n1 3/b\n", "invalid number for ratio denominator: 'b'", 3},
        MessageCase{"# Tunings\n## t\n1 fifth\n", "invalid number for ratio: 'fifth'", 3},
        MessageCase{"# Waves\n## w\n0.5\n", "wave vertex needs '<x> <y>' plus an optional curve", 3},
        MessageCase{"# Waves\n## w\n0.5 1 ease 2\n", "wave vertex needs '<x> <y>' plus an optional curve", 3},
        MessageCase{"# Waves\n## w\nleft 1\n", "invalid number for wave x: 'left'", 3},
        MessageCase{"# Waves\n## w\n0 up\n", "invalid number for wave y: 'up'", 3},
        MessageCase{"# Waves\n## w\n1.5 0\n", "wave x must be within 0..=1", 3},
        MessageCase{"# Waves\n## w\nnan 0\n", "wave x must be within 0..=1", 3},
        MessageCase{"# Waves\n## w\n0.6 0\n0.5 1\n", "wave vertices must run in non-decreasing x", 4},
        MessageCase{"# Waves\n## w\n0.5 0 smooth\n",
                    "unknown curve 'smooth' (expected linear, ease-in, ease-out or ease)", 3}));

// The first token of a note line is the sound. A name with an audio extension, matched in any
// letter case as "kick.WAV" shows, gets a migration hint instead. Missing fields are reported one
// at a time in the order start, pitch, duration, and pitch must be a number, not a note name. A
// curve under a motif use (U) still counts as having no note. A trim under a plain note is refused
// because only a motif use takes overrides. An empty pitch-curve override gives the point message,
// while an empty volume line under a note gives "needs points".
INSTANTIATE_TEST_SUITE_P(
    LayerLines, ParseMessages,
    ::testing::Values(
        MessageCase{
            L + "kick.WAV 0 0 1\n",
            "audio clips were replaced by sampler sounds: define '<name>: sample \"kick.WAV\"' under '# Sounds' "
            "and place it as a note",
            3},
        MessageCase{L + "lead\n", "note needs start", 3}, MessageCase{L + "lead 0\n", "note needs pitch", 3},
        MessageCase{L + "lead 0 0\n", "note needs duration", 3},
        MessageCase{L + "lead soon 0 1\n", "invalid number for start: 'soon'", 3},
        MessageCase{L + "lead 0 C4 1\n", "invalid number for pitch: 'C4'", 3},
        MessageCase{L + "lead 0 0 long\n", "invalid number for duration: 'long'", 3},
        MessageCase{L + "  pitch 0 0, 1 2\n", "indented pitch/volume curve without a note", 3},
        MessageCase{U + "  pitch 0 0, 1 2\n", "indented pitch/volume curve without a note", 4},
        MessageCase{L + "lead 0 0 1\n  volume\n", "note curve needs points", 4},
        MessageCase{L + "lead 0 0 1\n  pitch 0 0,\n", "envelope point needs '<x> <y> [curve]'", 4},
        MessageCase{L + "lead 0 0 1\n  pitch 0 0 ease 1\n", "envelope point needs '<x> <y> [curve]'", 4},
        MessageCase{L + "lead 0 0 1\n  pitch a 0\n", "invalid number for envelope x: 'a'", 4},
        MessageCase{L + "lead 0 0 1\n  volume 0 b\n", "invalid number for envelope y: 'b'", 4},
        MessageCase{L + "motif\n", "motif needs a name", 3}, MessageCase{L + "motif theme\n", "motif needs start", 3},
        MessageCase{L + "motif theme 32\n", "motif needs a sound", 3},
        MessageCase{L + "motif theme 32 harp octave\n", "unexpected motif token 'octave'", 3},
        MessageCase{L + "motif theme 32 harp transpose\n", "transpose needs a value", 3},
        MessageCase{L + "motif theme 32 harp tuning\n", "tuning needs a name", 3},
        MessageCase{L + "motif theme 32 harp transpose up\n", "invalid number for transpose: 'up'", 3},
        MessageCase{L + "lead 0 0 1\n  trim 0 2\n", "indented override without a preceding motif", 4},
        MessageCase{U + "  lead 0 0 1\n", "motif override must be 'note' or 'trim', got 'lead'", 4},
        MessageCase{U + "  trim 1\n", "trim needs <from> <count>", 4},
        MessageCase{U + "  trim 1 2 3\n", "trim takes only <from> <count>", 4},
        MessageCase{U + "  trim -1 2\n", "invalid index for trim from: '-1'", 4},
        MessageCase{U + "  trim 1 x\n", "invalid index for trim count: 'x'", 4},
        MessageCase{U + "  note\n", "note override needs an index", 4},
        MessageCase{U + "  note first\n", "invalid index for note index: 'first'", 4},
        MessageCase{U + "  note 1 colour 2\n", "unknown override field 'colour'", 4},
        MessageCase{U + "  note 1 pitch\n", "override 'pitch' needs a value", 4},
        MessageCase{U + "  note 1 text\n", "override 'text' needs a value", 4},
        MessageCase{U + "  note 1 text la\n", "override text must be quoted", 4},
        MessageCase{U + "  note 1 pitch-curve\n", "envelope point needs '<x> <y> [curve]'", 4},
        MessageCase{U + "  note 1 volume loud\n", "invalid number for volume: 'loud'", 4}));

INSTANTIATE_TEST_SUITE_P(
    NoteTokens, ParseMessages,
    ::testing::Values(
        MessageCase{L + "lead 0 0 1 glide -2 loud\n", "unexpected note token 'loud'", 3},
        MessageCase{L + "lead 0 0 1 glide\n", "glide needs an offset", 3},
        MessageCase{L + "lead 0 0 1 glide up\n", "invalid number for glide: 'up'", 3},
        MessageCase{L + "lead 0 0 1 vol-ramp\n", "vol-ramp needs a target factor", 3},
        MessageCase{L + "lead 0 0 1 vol-ramp x\n", "invalid number for vol-ramp: 'x'", 3},
        MessageCase{L + "lead 0 0 1 volume\n", "volume needs a value", 3},
        MessageCase{L + "lead 0 0 1 arpeggio\n", "arpeggio needs an offset", 3},
        MessageCase{L + "lead 0 0 1 arpeggio 0 4\n", "arpeggio needs 'rate <steps per second>'", 3},
        MessageCase{L + "lead 0 0 1 arpeggio 0 4 rate -1\n", "arpeggio needs 'rate <steps per second>'", 3},
        MessageCase{L + "lead 0 0 1 arpeggio 0 4 rate\n", "arpeggio rate needs a value", 3},
        MessageCase{L + "lead 0 0 1 \"oh\n", "unterminated note text (missing '\"')", 3},
        MessageCase{M + "0\n", "motif note needs pitch", 3}, MessageCase{M + "0 0\n", "motif note needs duration", 3},
        MessageCase{M + "0 0 1 loud\n", "unexpected note token 'loud'", 3},
        MessageCase{M + "  pitch 0 0, 1 1\n", "indented pitch/volume curve without a note", 3},
        MessageCase{M + "0 0 1\n  trim 1 2\n", "indented motif line must be a 'pitch'/'volume' curve", 4},
        MessageCase{M + "0 0 1\n  volume\n", "note curve needs points", 4},
        MessageCase{M + "0 0 1\n## other\n  pitch 0 0, 1 1\n", "indented pitch/volume curve without a note", 5}));

// Directives before any header are global, and those inside a layer are layer directives, so each
// side rejects the other's names. Names and bool words are case-sensitive ("Mute", "On"). @length
// and @root read the rest of the line as one number, so "4 bars" and "440 Hz" are echoed whole,
// and an empty rest gives ''. In the last case several directives share one line: the earlier ones
// parse, and the bad pan value is reported.
INSTANTIATE_TEST_SUITE_P(
    Directives, ParseMessages,
    ::testing::Values(MessageCase{"@volume 0.5\n# Layers\n", "unknown global directive 'volume'", 1},
                      MessageCase{L + "@tempo 90\n", "unknown layer directive 'tempo'", 3},
                      MessageCase{L + "@Mute on\n", "unknown layer directive 'Mute'", 3},
                      MessageCase{"@tempo\n", "@tempo needs a value", 1},
                      MessageCase{"@tempo fast\n", "invalid number for tempo: 'fast'", 1},
                      MessageCase{"@tempo 100 faster\n", "invalid number for end tempo: 'faster'", 1},
                      MessageCase{"@length\n", "invalid number for length: ''", 1},
                      MessageCase{"@length 4 bars\n", "invalid number for length: '4 bars'", 1},
                      MessageCase{"@signature\n", "@signature needs <beats_per_bar> [beat_unit]", 1},
                      MessageCase{"@signature 3 4 2\n", "@signature takes only <beats_per_bar> [beat_unit]", 1},
                      MessageCase{"@signature 0\n", "invalid positive integer for beats_per_bar: '0'", 1},
                      MessageCase{"@signature 3 x\n", "invalid positive integer for beat_unit: 'x'", 1},
                      MessageCase{"@jump\n", "@jump needs a target", 1},
                      MessageCase{"@jump a 2 when\n", "expected 'if', got 'when'", 1},
                      MessageCase{"@jump a x\n", "invalid number for jump skip: 'x'", 1},
                      MessageCase{"@jump a if\n", "condition needs a source", 1},
                      MessageCase{"@jump a if plays\n", "condition needs a comparison", 1},
                      MessageCase{"@jump a if x =< 1\n", "unknown comparison '=<'", 1},
                      MessageCase{"@jump a if plays >\n", "condition needs a value", 1},
                      MessageCase{"@jump a if plays > many\n", "invalid number for condition value: 'many'", 1},
                      MessageCase{"@jump a if plays > 1 then\n", "extra tokens after condition", 1},
                      MessageCase{"@import\n", "@import needs a path", 1},
                      MessageCase{"@import lib.track again\n", "unexpected import token 'again'", 1},
                      MessageCase{"@import lib.track refresh now\n", "extra tokens after import refresh", 1},
                      MessageCase{"@param\n", "@param needs a name", 1},
                      MessageCase{"@param mood 1 2\n", "@param takes only <name> [default]", 1},
                      MessageCase{"@param mood high\n", "invalid number for param default: 'high'", 1},
                      MessageCase{L + "@volume\n", "@volume needs a value or 'param <name>'", 3},
                      MessageCase{L + "@volume param\n", "@volume param needs a parameter name", 3},
                      MessageCase{L + "@volume param mood x\n", "invalid number for volume scale: 'x'", 3},
                      MessageCase{L + "@root 440 Hz\n", "invalid number for root: '440 Hz'", 3},
                      MessageCase{L + "@pan left\n", "invalid number for pan: 'left'", 3},
                      MessageCase{L + "@loop\n", "loop needs a length", 3},
                      MessageCase{L + "@loop 16 skip\n", "loop skip needs a value", 3},
                      MessageCase{L + "@loop 16 skip 2 x\n", "extra tokens after loop skip", 3},
                      MessageCase{L + "@loop 16 2\n", "unexpected loop token '2'", 3},
                      MessageCase{L + "@loop x\n", "invalid number for loop: 'x'", 3},
                      MessageCase{L + "@loop 16 skip y\n", "invalid number for skip: 'y'", 3},
                      MessageCase{L + "@mute maybe\n", "invalid bool for mute: 'maybe'", 3},
                      MessageCase{L + "@solo On\n", "invalid bool for solo: 'On'", 3},
                      MessageCase{L + "@effect\n", "effect needs a type", 3},
                      MessageCase{L + "@effect reverb 1\n", "unknown effect 'reverb'", 3},
                      MessageCase{L + "@effect echo 0.3 0.5\n", "effect 'echo' missing mix", 3},
                      MessageCase{L + "@effect lowpass\n", "effect 'lowpass' missing cutoff", 3},
                      MessageCase{L + "@effect tremolo 4\n", "effect 'tremolo' missing depth", 3},
                      MessageCase{L + "@effect bitcrusher\n", "effect 'bitcrusher' missing bits", 3},
                      MessageCase{L + "@effect highpass low\n", "invalid number for cutoff: 'low'", 3},
                      MessageCase{L + "@volume 0.5 @tuning x @root 2 @pan q\n", "invalid number for pan: 'q'", 3}));

// Line numbers count blank lines and CR LF lines alike.
TEST(ParseLineNumbers, CountBlankAndCrLfLines) {
  for (const char* text :
       {"# Sounds\r\n\r\n\r\npad sine\r\n", "# Sounds\n\n   \t\npad sine\n", "# Sounds\r\n\n\r\npad sine"}) {
    Result<Track, ParseError> r = parse_track(text);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message, "sound definition needs ':'");
    // Streams the text so a failure shows which of the three variants broke.
    EXPECT_EQ(r.error().line, 4u) << text;
  }
}

TEST(ParseLineNumbers, FirstErrorWins) {
  Result<Track, ParseError> r = parse_track("# Sounds\nx: noise\ny: attack slow\n");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().line, 2u);
}

}  // namespace
}  // namespace corvale
