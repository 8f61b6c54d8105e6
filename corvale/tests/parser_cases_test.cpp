// The track format's tables of cases that parse: what each input line builds.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "corvale/src/track/format/parser.h"
#include "corvale/src/track/song/curve.h"
#include "test_util.h"

namespace corvale {
namespace {

using test::parse_ok;

// Wraps one definition line under a Sounds header and expects exactly one sound. When there is
// none, the EXPECT has already failed, and returning a default Sound keeps the caller from
// dereferencing begin() of an empty map.
Sound sound_of(const std::string& line) {
  Track t = parse_ok("# Sounds\n" + line + "\n");
  EXPECT_EQ(t.sounds.size(), 1u);
  return t.sounds.empty() ? Sound{} : t.sounds.begin()->second;
}

// Puts the lines under a single layer named lead and returns that layer's first note after the
// parser has sorted them. A default Note covers a missing layer or note, so an indexing failure
// cannot crash the test run.
Note note_of(const std::string& lines) {
  Track t = parse_ok("# Layers\n## lead\n" + lines + "\n");
  EXPECT_EQ(t.layers.size(), 1u);
  if (t.layers.empty() || t.layers[0].notes.empty()) return Note{};
  return t.layers[0].notes[0];
}

// Unlike sound_of and note_of, this checks no count; callers check the layer fields they care
// about.
Layer layer_of(const std::string& lines) {
  Track t = parse_ok("# Layers\n## lead\n" + lines + "\n");
  return t.layers.empty() ? Layer{} : t.layers[0];
}

// Blank lines and top-level directives are accepted before any header, so @tempo and @import can
// open a file.
TEST(ParseSections, DirectivesAndBlankLinesMayPrecedeTheFirstHeader) {
  Track t = parse_ok("\n@tempo 90\n\n@import lib.track\n# Sounds\n");
  EXPECT_EQ(t.tempo, 90.0f);
  ASSERT_EQ(t.imports.size(), 1u);
  EXPECT_EQ(t.imports[0].path, "lib.track");
}

// "#   MOTIFS" and "# layers" both select their sections: the spaces after the '#' are skipped and
// the name is matched without regard to case.
TEST(ParseSections, HeadersIgnoreCaseAndSpacing) {
  Track t = parse_ok("#   MOTIFS\n## a\n0 0 1\n# layers\n## l\nsine 0 0 1\n");
  EXPECT_EQ(t.motifs.count("a"), 1u);
  EXPECT_EQ(t.layers.size(), 1u);
}

// "layer bass" names no known section, so the header becomes a free-text section. Its lines are
// trimmed at both ends, "some words  " gives "some words", and the blank line is dropped.
TEST(ParseSections, LowerCaseLayerHeaderIsAFreeTextSection) {
  Track t = parse_ok("# layer bass\nsome words  \n\n  more\n");
  ASSERT_EQ(t.text_sections.size(), 1u);
  EXPECT_EQ(t.text_sections[0].name, "layer bass");
  EXPECT_EQ(t.text_sections[0].lines, (std::vector<std::string>{"some words", "more"}));
}

// Meta splits the key at the first run of spaces and trims only the ends of the value, so "  Leaf
// Song " keeps its inner double space. A TAGS subsection under Meta collects one trimmed tag per
// line.
TEST(ParseSections, TagsUnderMetaAndUnderSounds) {
  Track t = parse_ok("# Meta\ntitle  Leaf  Song \n## TAGS\ncalm\n  forest \n# Sounds\n## Tags\nnot a tag\n#\nx\n");
  EXPECT_EQ(t.meta.title, "Leaf  Song");
  EXPECT_EQ(t.meta.tags, (std::vector<std::string>{"calm", "forest"}));
  // Under Sounds, "## Tags" is not a tag list: it opens a free-text section whose name is
  // everything after the first '#', the second '#' included. A bare "#" opens another one with an
  // empty name.
  ASSERT_EQ(t.text_sections.size(), 2u);
  EXPECT_EQ(t.text_sections[0].name, "# Tags");
  EXPECT_EQ(t.text_sections[0].lines, std::vector<std::string>{"not a tag"});
  EXPECT_EQ(t.text_sections[1].name, "");
}

// A repeated key overwrites the earlier value, and a key never given, such as title, stays an
// empty optional.
TEST(ParseSections, MetaLastValueWins) {
  Track t = parse_ok("# Meta\nauthor A\ndescription one two\nauthor B\n");
  EXPECT_EQ(t.meta.author, "B");
  EXPECT_EQ(t.meta.description, "one two");
  EXPECT_FALSE(t.meta.title.has_value());
}

// A line holding only a beat, "12", gets empty text. Entries are ordered by IEEE total order, so
// "-nan early" sorts below 4 and "nan late" sorts above 12, while the inner double space of "hello
// there" is kept.
TEST(ParseSections, SubtitlesSortedByBeatWithEmptyText) {
  Track t = parse_ok("# Subtitles\n12\n4 hello  there\nnan late\n-nan early\n");
  ASSERT_EQ(t.subtitles.size(), 4u);
  EXPECT_EQ(t.subtitles[0].text, "early");
  EXPECT_EQ(t.subtitles[1].beat, 4.0f);
  EXPECT_EQ(t.subtitles[1].text, "hello  there");
  EXPECT_EQ(t.subtitles[2].beat, 12.0f);
  EXPECT_EQ(t.subtitles[2].text, "");
  EXPECT_EQ(t.subtitles[3].text, "late");
}

// Reopening Motifs, Tunings or Waves with the same subsection name appends to it. Tuning t
// collects 1 and 5/4, then 3/2, giving {1, 1.25, 1.5}.
TEST(ParseSections, GroupSubsectionsContinueWhenRepeated) {
  Track t = parse_ok(
      "# Motifs\n## m\n0 0 1\n# Tunings\n## t\n1 5/4\n# Motifs\n## m\n1 2 1\n# Tunings\n## t\n3/2\n"
      "# Waves\n## w\n0 0\n# Waves\n## w\n0.5 1\n");
  EXPECT_EQ(t.motifs.at("m").notes.size(), 2u);
  EXPECT_EQ(t.tunings.at("t").ratios, (std::vector<float>{1.0f, 1.25f, 1.5f}));
  EXPECT_EQ(t.waves.at("w").points.size(), 2u);
}

// Layers behave differently: a second "## a" starts a new layer, and its note (start 1) lands in
// layers[1].
TEST(ParseSections, RepeatedLayerNameMakesTwoLayers) {
  Track t = parse_ok("# Layers\n## a\nsine 0 0 1\n## a\nsine 1 0 1\n");
  ASSERT_EQ(t.layers.size(), 2u);
  EXPECT_EQ(t.layers[1].notes[0].start, 1.0f);
}

// Parameters are comma-separated. The empty one between the two commas and the trailing one are
// skipped, a partial without "@" gets multiplier 1, and the word "square" is stored as
// soft_square.
TEST(ParseSounds, EmptyParametersAreSkippedAndSquareIsAnAlias) {
  Sound s = sound_of("pad: sine 1.0, , square 0.5,");
  ASSERT_EQ(s.partials.size(), 2u);
  EXPECT_EQ(s.partials[0].wave, "sine");
  EXPECT_EQ(s.partials[0].multiplier, 1.0f);
  EXPECT_EQ(s.partials[0].weight, 1.0f);
  EXPECT_EQ(s.partials[1].wave, "soft_square");
  EXPECT_EQ(s.partials[1].weight, 0.5f);
}

// "@2" straight after the wave name sets the multiplier. The number that follows is the weight,
// and "duty 0.3" belongs to the same comma-separated parameter.
TEST(ParseSounds, MultiplierAndDuty) {
  Sound s = sound_of("kick: sine@2 1.0 duty 0.3");
  ASSERT_EQ(s.partials.size(), 1u);
  EXPECT_EQ(s.partials[0].wave, "sine");
  EXPECT_EQ(s.partials[0].multiplier, 2.0f);
  EXPECT_EQ(s.partials[0].weight, 1.0f);
  EXPECT_EQ(s.partials[0].duty, 0.3f);
}

// Aliases fix both the wave and the multiplier: sub gives triangle at 0.5, fifth gives sine at
// 1.5, octave gives sine at 2, and hard_square gives square. "wave@3 blob" gives a custom wave
// named blob with multiplier 3.
TEST(ParseSounds, WaveAliasesAndNamedPartials) {
  Sound s = sound_of("x: sub 0.5, fifth 0.25, octave 0.125, tri 1, hard_square 1, wave@3 blob 0.5, wave square 1");
  ASSERT_EQ(s.partials.size(), 7u);
  const std::pair<std::string, float> expected[] = {{"triangle", 0.5f}, {"sine", 1.5f},   {"sine", 2.0f},
                                                    {"triangle", 1.0f}, {"square", 1.0f}, {"blob", 3.0f},
                                                    {"square", 1.0f}};
  for (size_t i = 0; i < 7; ++i) {
    EXPECT_EQ(s.partials[i].wave, expected[i].first) << i;
    EXPECT_EQ(s.partials[i].multiplier, expected[i].second) << i;
  }
  // A custom wave's name is kept exactly as written, without alias normalisation.
  EXPECT_EQ(s.partials[6].wave, "square");
}

// An envelope stage without a curve word defaults to EASE. Sustain is a plain level with no curve.
TEST(ParseSounds, EnvelopeStagesAndTheirCurves) {
  Sound s = sound_of("x: attack 0.01, decay 0.2 linear, release 1.5 ease-out, sustain 0.7");
  EXPECT_EQ(s.attack.seconds, 0.01f);
  EXPECT_EQ(s.attack.easing, EASE);
  EXPECT_EQ(s.decay.easing, EASE_LINEAR);
  EXPECT_EQ(s.release.seconds, 1.5f);
  EXPECT_EQ(s.release.easing, EASE_OUT);
  EXPECT_EQ(s.sustain, 0.7f);
}

// The parser does not reject an unknown word; it stores it as a partial's wave name, with the
// number after it as the weight.
TEST(ParseSounds, MisspelledKeywordIsAPartialResolvedLater) {
  Sound s = sound_of("x: vibratto 5");
  ASSERT_EQ(s.partials.size(), 1u);
  EXPECT_EQ(s.partials[0].wave, "vibratto");
  EXPECT_EQ(s.partials[0].weight, 5.0f);
}

// "steps +8" accepts a leading plus for the unsigned count. The "tri" alias also applies to
// vibrato's wave, and tremolo without a wave word leaves its wave empty. After the offsets,
// arpeggio takes "rate".
TEST(ParseSounds, EveryScalarKeyword) {
  Sound s = sound_of(
      "x: noise 0.3, volume 0.8, distortion 2, detune 0.1, vol-jitter 0.2, steps +8, vibrato 5 0.3 tri, "
      "tremolo 3 0.5, slide -12 0.05, arpeggio 0 4 7 rate 12");
  EXPECT_EQ(s.noise, 0.3f);
  EXPECT_EQ(s.volume, 0.8f);
  EXPECT_EQ(s.distortion, 2.0f);
  EXPECT_EQ(s.detune, 0.1f);
  EXPECT_EQ(s.vol_jitter, 0.2f);
  EXPECT_EQ(s.steps, 8u);
  EXPECT_EQ(s.vibrato.rate, 5.0f);
  EXPECT_EQ(s.vibrato.depth, 0.3f);
  EXPECT_EQ(s.vibrato.wave, "triangle");
  EXPECT_EQ(s.tremolo.wave, "");
  EXPECT_EQ(s.slide_amount, -12.0f);
  EXPECT_EQ(s.slide_time, 0.05f);
  EXPECT_EQ(s.arpeggio.offsets, (std::vector<float>{0, 4, 7}));
  EXPECT_EQ(s.arpeggio.rate, 12.0f);
}

// After the voice text, words such as tilt and vibrato are stored in params as they are written,
// tilt appearing twice, so there are three entries. ensemble goes to its own field instead. A
// sample's quoted name may contain spaces, a space after "@" is allowed, and a sample with no
// range spans minus infinity to plus infinity.
TEST(ParseSounds, VoiceAndSampleZones) {
  Sound s = sound_of(
      "choir: voice ah tilt -2 vibrato 0.5 ensemble 4 tilt 1, sample \"low c.wav\" @ -12..0, "
      "sample \"hi.wav\" @1..24, sample \"all.flac\"");
  EXPECT_EQ(s.voice.text, "ah");
  ASSERT_EQ(s.voice.params.size(), 3u);
  EXPECT_EQ(s.voice.params[0], std::make_pair(VoiceParam::Tilt, -2.0f));
  EXPECT_EQ(s.voice.params[1], std::make_pair(VoiceParam::Vibrato, 0.5f));
  EXPECT_EQ(s.voice.ensemble, 4u);
  ASSERT_EQ(s.sample_zones.size(), 3u);
  EXPECT_EQ(s.sample_zones[0].file, "low c.wav");
  EXPECT_EQ(s.sample_zones[0].low, -12.0f);
  EXPECT_EQ(s.sample_zones[0].high, 0.0f);
  EXPECT_EQ(s.sample_zones[1].file, "hi.wav");
  EXPECT_EQ(s.sample_zones[1].low, 1.0f);
  EXPECT_EQ(s.sample_zones[2].low, -std::numeric_limits<float>::infinity());
  EXPECT_EQ(s.sample_zones[2].high, std::numeric_limits<float>::infinity());
}

// Redefining x replaces the whole sound rather than merging it: one partial remains and noise
// falls back to 0. defined_sounds holds each name once.
TEST(ParseSounds, SecondDefinitionReplacesTheFirst) {
  Track t = parse_ok("# Sounds\nx: sine 1, noise 1\ny: saw 1\nx: triangle 0.5\n");
  ASSERT_EQ(t.sounds.size(), 2u);
  EXPECT_EQ(t.sounds.at("x").partials.size(), 1u);
  EXPECT_EQ(t.sounds.at("x").noise, 0.0f);
  EXPECT_EQ(t.defined_sounds, (std::set<std::string>{"x", "y"}));
}

// The name is trimmed at both ends, but its inner space is kept.
TEST(ParseSounds, NameMayHoldSpacesAndColonsAfterTheFirst) {
  Track t = parse_ok("# Sounds\n  soft pad : sine 1\n");
  EXPECT_EQ(t.sounds.count("soft pad"), 1u);
}

// Ratios may span several lines. "two" (2 3) is divided by its first ratio to give {1, 1.5}, and
// an empty "none" gets {1}. "equal 5" replaces the listed 1 2 with five steps whose second is
// 2^(1/5). "equal 0" gives {1}, and "+13" is accepted. The Waves section in between shows that
// Tunings can be reopened.
TEST(ParseTunings, RatiosPeriodAndNormalisation) {
  Track t = parse_ok(
      "# Tunings\n## just\n1 9/8 5/4\n3/2\nperiod 2\n## two\n2 3\n## none\n# Waves\n## w\n0 0\n"
      "# Tunings\n## eq\n1 2\nequal 5\n## zero\nequal 0\n## tritave\nequal +13\nperiod 3\n## z\n0 1 2\n");
  EXPECT_EQ(t.tunings.at("just").ratios, (std::vector<float>{1.0f, 1.125f, 1.25f, 1.5f}));
  EXPECT_EQ(t.tunings.at("just").period, 2.0f);
  EXPECT_EQ(t.tunings.at("two").ratios, (std::vector<float>{1.0f, 1.5f}));
  EXPECT_EQ(t.tunings.at("none").ratios, std::vector<float>{1.0f});
  ASSERT_EQ(t.tunings.at("eq").ratios.size(), 5u);
  EXPECT_EQ(t.tunings.at("eq").ratios[1], std::exp2(1.0f / 5.0f));
  EXPECT_EQ(t.tunings.at("zero").ratios, std::vector<float>{1.0f});
  EXPECT_EQ(t.tunings.at("tritave").ratios.size(), 13u);
  EXPECT_EQ(t.tunings.at("tritave").period, 3.0f);
  // A first ratio of 0 is kept as written.
  EXPECT_EQ(t.tunings.at("z").ratios, (std::vector<float>{0.0f, 1.0f, 2.0f}));
}

// Asking for 1024 equal steps builds all 1024 ratios.
TEST(ParseTunings, EqualStepsAtTheLimitAreBuilt) {
  Track t = parse_ok("# Tunings\n## fine\nequal 1024\n");
  EXPECT_EQ(t.tunings.at("fine").ratios.size(), 1024u);
}

// A vertex is "x y [curve]", with EASE as the default curve. Two vertices at x 0.5 are both kept,
// making a vertical jump from 1 to -0.5.
TEST(ParseWaves, VerticesWithCurvesAndEqualX) {
  Track t = parse_ok("# Waves\n## w\n0 -1 linear\n0.5 1\n0.5 -0.5 ease-in\n1 0\n");
  const std::vector<CurvePoint>& p = t.waves.at("w").points;
  ASSERT_EQ(p.size(), 4u);
  EXPECT_EQ(p[0], (CurvePoint{0.0f, -1.0f, EASE_LINEAR}));
  EXPECT_EQ(p[1], (CurvePoint{0.5f, 1.0f, EASE}));
  EXPECT_EQ(p[2], (CurvePoint{0.5f, -0.5f, EASE_IN}));
}

// ---- layers, notes and motifs --------------------------------------------------------------------

TEST(ParseNotes, PlainNoteHasAFlatPath) {
  // A note line is sound, start, pitch and duration. A flat path has no segments and a final
  // segment that changes by 0 over the full duration 0.5; volume defaults to 1.
  Note n = note_of("lead 12 3 0.5");
  EXPECT_EQ(n.sound, "lead");
  EXPECT_EQ(n.start, 12.0f);
  EXPECT_EQ(n.pitch, 3.0f);
  EXPECT_TRUE(n.segments.empty());
  EXPECT_EQ(n.final_segment, (CurveSegment{0.0f, 0.5f, EASE}));
  EXPECT_EQ(n.volume, 1.0f);
}

// glide sets the final segment's pitch change: -2 over the note's 0.5 beats with the given curve,
// while segments stays empty.
TEST(ParseNotes, GlideWithCurveWord) {
  Note n = note_of("lead 12 3 0.5 glide -2 ease-in");
  EXPECT_TRUE(n.segments.empty());
  EXPECT_EQ(n.final_segment, (CurveSegment{-2.0f, 0.5f, EASE_IN}));
}

// A glide of 0 produces the same path as no glide.
TEST(ParseNotes, GlideOfZeroLeavesThePathFlat) {
  Note n = note_of("lead 0 0 1.5 glide 0");
  EXPECT_TRUE(n.segments.empty());
  EXPECT_EQ(n.final_segment, (CurveSegment{0.0f, 1.5f, EASE}));
}

// Indented pitch and volume lines attach to the note above in either order, even with a blank line
// and a @pan directive in between. Pitch points are converted with duration 2: a jump of -1 at 0,
// +1 over 0.25*2 = 0.5 beats with EASE_OUT, and then 0 over 1.5.
TEST(ParseNotes, IndentedPitchAndVolumeCurvesInAnyOrder) {
  for (const char* lines :
       {"lead 0 0 2\n  pitch 0 -1 ease-out, 0.25 0, 1 0 linear\n  volume 0 0, 0.3 1, 1 0.5",
        "lead 0 0 2\n  volume 0 0, 0.3 1, 1 0.5\n\n@pan 0.5\n  pitch 0 -1 ease-out, 0.25 0, 1 0 linear"}) {
    Note n = note_of(lines);
    EXPECT_EQ(n.segments, (std::vector<CurveSegment>{{-1.0f, 0.0f, EASE_LINEAR}, {1.0f, 0.5f, EASE_OUT}})) << lines;
    EXPECT_EQ(n.final_segment, (CurveSegment{0.0f, 1.5f, EASE}));
    EXPECT_EQ(n.volume_curve, (std::vector<CurvePoint>{{0, 0, EASE}, {0.3f, 1, EASE}, {1, 0.5f, EASE}}));
  }
}

// An indented volume curve replaces the vol-ramp curve, while the scalar volume 0.5 is kept. A
// ramp alone becomes a two-point curve from 1 to 0.2 using the ramp's curve word. "vol-ramp 1"
// ends where it starts, so no curve is stored.
TEST(ParseNotes, VolumeLineReplacesAVolRamp) {
  Note n = note_of("lead 0 0 1 vol-ramp 0.2 linear volume 0.5\n  volume 0 1, 1 0");
  EXPECT_EQ(n.volume, 0.5f);
  EXPECT_EQ(n.volume_curve, (std::vector<CurvePoint>{{0, 1, EASE}, {1, 0, EASE}}));
  Note ramp = note_of("lead 0 0 1 vol-ramp 0.2 linear");
  EXPECT_EQ(ramp.volume_curve, (std::vector<CurvePoint>{{0, 1, EASE_LINEAR}, {1, 0.2f, EASE_LINEAR}}));
  EXPECT_TRUE(note_of("lead 0 0 1 vol-ramp 1").volume_curve.empty());
}

// A leading apostrophe inside the quotes is removed from the text and recorded in text_apostrophe.
// Keywords may follow the quoted text.
TEST(ParseNotes, TextApostropheAndArpeggio) {
  Note n = note_of("lead 0 0 1 \"'oh my\" arpeggio 0 3 7 rate 8 volume 0.3");
  EXPECT_EQ(n.text, "oh my");
  EXPECT_TRUE(n.text_apostrophe);
  EXPECT_EQ(n.arpeggio.offsets, (std::vector<float>{0, 3, 7}));
  EXPECT_EQ(n.arpeggio.rate, 8.0f);
  EXPECT_EQ(n.volume, 0.3f);
  Note plain = note_of("lead 0 0 1 \"la\"");
  EXPECT_EQ(plain.text, "la");
  EXPECT_FALSE(plain.text_apostrophe);
}

// The sort is stable and uses IEEE total order: -nan, -inf, -0, 0, 2 (b), 2 (f), inf, nan. -0
// sorts before 0, and b stays ahead of f because both start at 2.
TEST(ParseNotes, NotesAreStablySortedByIeeeTotalOrder) {
  Track t =
      parse_ok("# Layers\n## l\na nan 0 1\nb 2 0 1\nc 0 0 1\nd -0 0 1\ne -nan 0 1\nf 2 0 1\ng -inf 0 1\nh inf 0 1\n");
  std::string order;
  for (const Note& n : t.layers[0].notes) order += n.sound;
  EXPECT_EQ(order, "egdcbfha");
}

// On the use line, the later "transpose 7" overwrites the earlier 5. Overrides keep the order they
// are written in (indices 3, 1, 0), not sorted order. The second trim replaces the first, "+0"
// giving from 0. An explicit "glide 0" is stored as 0.
TEST(ParseMotifs, UsesOverridesAndTrim) {
  Layer l = layer_of(
      "motif theme 32 harp transpose 5 tuning just transpose 7\n"
      "  note 3 pitch 2 skip text \"'la\"\n"
      "  trim 1 2\n"
      "  note 1 pitch-curve 0 0, 1 2\n"
      "  note 0 glide 0 duration 2 volume 0.5 start 4\n"
      "  trim +0 3");
  ASSERT_EQ(l.motif_uses.size(), 1u);
  const MotifUse& u = l.motif_uses[0];
  EXPECT_EQ(u.motif, "theme");
  EXPECT_EQ(u.start, 32.0f);
  EXPECT_EQ(u.sound, "harp");
  EXPECT_EQ(u.transpose, 7.0f);
  EXPECT_EQ(u.tuning, "just");
  ASSERT_TRUE(u.trim.has_value());
  EXPECT_EQ(u.trim->from, 0u);
  EXPECT_EQ(u.trim->count, 3u);
  ASSERT_EQ(u.overrides.size(), 3u);
  EXPECT_EQ(u.overrides[0].index, 3u);
  EXPECT_EQ(u.overrides[0].pitch, 2.0f);
  EXPECT_TRUE(u.overrides[0].skip);
  EXPECT_EQ(u.overrides[0].text, "la");
  EXPECT_EQ(u.overrides[1].pitch_curve, (std::vector<CurvePoint>{{0, 0, EASE}, {1, 2, EASE}}));
  EXPECT_EQ(u.overrides[2].glide, 0.0f);
  EXPECT_EQ(u.overrides[2].duration, 2.0f);
  EXPECT_EQ(u.overrides[2].volume, 0.5f);
  EXPECT_EQ(u.overrides[2].start, 4.0f);
}

// Motif note lines are start, pitch and duration without a sound. They are sorted by start, and
// the indented volume line stays with its note: start 0, pitch 4, glide 3 over 2 beats.
TEST(ParseMotifs, MotifNotesSortedWithCurves) {
  Track t = parse_ok("# Motifs\n## m\n2 0 1\n0 4 2 glide 3\n  volume 0 1, 1 0\n1 7 1\n");
  const std::vector<MotifNote>& n = t.motifs.at("m").notes;
  ASSERT_EQ(n.size(), 3u);
  EXPECT_EQ(n[0].pitch, 4.0f);
  EXPECT_EQ(n[0].final_segment, (CurveSegment{3.0f, 2.0f, EASE}));
  EXPECT_EQ(n[0].volume_curve.size(), 2u);
  EXPECT_EQ(n[1].pitch, 7.0f);
}

// ---- directives --------------------------------------------------------------------------------

TEST(ParseDirectives, Tempo) {
  // tempo_ratio is the second number divided by the first: 150/100 = 1.5. A first tempo of 0
  // leaves the ratio at 1, and a third number does not change the result, so "90 100 110" gives
  // 100/90.
  struct Row {
    const char* line;
    float tempo, ratio;
  };
  for (const Row& r : {Row{"@tempo 90", 90, 1}, Row{"@tempo 100 150", 100, 1.5f}, Row{"@tempo 0 150", 0, 1},
                       Row{"@tempo 90 100 110", 90, 100.0f / 90.0f}}) {
    Track t = parse_ok(std::string(r.line) + "\n");
    EXPECT_EQ(t.tempo, r.tempo) << r.line;
    EXPECT_EQ(t.tempo_ratio, r.ratio) << r.line;
  }
}

// A jump with only a target has skip 0 and no condition. A number before "if" is the skip. plays
// and random are bare sources, while any other word names a param. "@param calm" defaults to 0,
// and the later "@param mood 2" overwrites 0.5. An import path keeps its colon.
TEST(ParseDirectives, JumpsSignatureParamsImportsLength) {
  Track t = parse_ok(
      "@jump next.track\n@jump a 2 if plays >= 3\n@jump b if mood != -1\n@jump c 1 if random < 0.5\n"
      "@signature 3\n@param mood 0.5 @param calm\n@param mood 2\n@import lib.track refresh @import std:drums\n"
      "@length 64\n");
  ASSERT_EQ(t.jumps.size(), 4u);
  EXPECT_EQ(t.jumps[0].target, "next.track");
  EXPECT_EQ(t.jumps[0].skip, 0.0f);
  EXPECT_FALSE(t.jumps[0].condition.has_value());
  EXPECT_EQ(t.jumps[1].skip, 2.0f);
  ASSERT_TRUE(t.jumps[1].condition.has_value());
  EXPECT_TRUE(std::holds_alternative<ConditionPlays>(t.jumps[1].condition->source));
  EXPECT_EQ(t.jumps[1].condition->comparison, Comparison::GreaterEqual);
  EXPECT_EQ(t.jumps[1].condition->value, 3.0f);
  EXPECT_EQ(std::get<ConditionParam>(t.jumps[2].condition->source).name, "mood");
  EXPECT_EQ(t.jumps[2].condition->comparison, Comparison::NotEqual);
  EXPECT_TRUE(std::holds_alternative<ConditionRandom>(t.jumps[3].condition->source));
  EXPECT_EQ(t.signature.beats_per_bar, 3u);
  EXPECT_EQ(t.signature.beat_unit, 4u);
  EXPECT_EQ(t.params, (std::map<std::string, float>{{"calm", 0.0f}, {"mood", 2.0f}}));
  ASSERT_EQ(t.imports.size(), 2u);
  EXPECT_TRUE(t.imports[0].refresh);
  EXPECT_EQ(t.imports[1].path, "std:drums");
  EXPECT_EQ(t.length, 64.0f);
}

// Several layer directives may share one line. With no "skip", @loop leaves loop_skip at 0.
TEST(ParseDirectives, SeveralLayerDirectivesOnOneLine) {
  Layer l = layer_of("@volume 0.3 @tuning scale @root 220 @loop 16");
  EXPECT_EQ(l.volume, 0.3f);
  EXPECT_EQ(l.tuning, "scale");
  EXPECT_EQ(l.root, 220.0f);
  EXPECT_EQ(l.loop_length, 16.0f);
  EXPECT_EQ(l.loop_skip, 0.0f);
}

// "@volume param" stores the name and scale but leaves volume at its default of 1. "@mute yes"
// sets mute, while a bare @solo or @mute leaves the flag false, and a bare @tuning gives an empty
// name. A plain "@volume 0.7" clears an earlier volume_param.
TEST(ParseDirectives, LayerVolumeParamLoopSkipMuteSoloPan) {
  Layer l = layer_of("@volume param mood 0.5\n@loop 32 skip 4\n@mute yes\n@solo\n@pan -0.25\n@tuning");
  EXPECT_EQ(l.volume, 1.0f);
  ASSERT_TRUE(l.volume_param.has_value());
  EXPECT_EQ(l.volume_param->name, "mood");
  EXPECT_EQ(l.volume_param->scale, 0.5f);
  EXPECT_EQ(l.loop_skip, 4.0f);
  EXPECT_TRUE(l.mute);
  EXPECT_FALSE(l.solo);
  EXPECT_EQ(l.pan, -0.25f);
  EXPECT_EQ(l.tuning, "");
  Layer cleared = layer_of("@volume param mood\n@volume 0.7");
  EXPECT_FALSE(cleared.volume_param.has_value());
  EXPECT_EQ(cleared.volume, 0.7f);
  EXPECT_EQ(layer_of("@mute").mute, false);
}

// The trailing word in "lowpass 800 extra" still yields one effect. bitcrusher bits are limited to
// 1..16: 40 gives 16, 0 gives 1, 6.9 is truncated to 6, and nan gives 1.
TEST(ParseDirectives, Effects) {
  Layer l = layer_of(
      "@effect lowpass 800 extra\n@effect highpass 120\n@effect echo 0.3 0.5 0.25\n@effect tremolo 4 0.5\n"
      "@effect bitcrusher 40 @effect bitcrusher 0 @effect bitcrusher 6.9 @effect bitcrusher nan");
  ASSERT_EQ(l.effects.size(), 8u);
  EXPECT_EQ(l.effects[0].kind, EffectKind::Lowpass);
  EXPECT_EQ(l.effects[0].cutoff, 800.0f);
  EXPECT_EQ(l.effects[1].kind, EffectKind::Highpass);
  EXPECT_EQ(l.effects[2].kind, EffectKind::Echo);
  EXPECT_EQ(l.effects[2].delay, 0.3f);
  EXPECT_EQ(l.effects[2].feedback, 0.5f);
  EXPECT_EQ(l.effects[2].mix, 0.25f);
  EXPECT_EQ(l.effects[3].kind, EffectKind::Tremolo);
  EXPECT_EQ(l.effects[3].depth, 0.5f);
  EXPECT_EQ(l.effects[4].bits, 16);
  EXPECT_EQ(l.effects[5].bits, 1);
  EXPECT_EQ(l.effects[6].bits, 6);
  EXPECT_EQ(l.effects[7].bits, 1);
}

// The input is split into adjacent literals because a hex escape takes every hex digit after it;
// "\xA0" directly followed by "0" would be read as one escape.
TEST(ParseText, UnicodeWhiteSpaceTrimsAndSplits) {
  // NO-BREAK SPACE, EN QUAD and IDEOGRAPHIC SPACE separate tokens; a line of them is blank.
  Track t = parse_ok(
      "# Layers\n## l\n\xC2\xA0\xE3\x80\x80\nsine\xE2\x80\x80"
      "0 0\xC2\xA0"
      "1\xE3\x80\x80\n");
  // The line made only of NO-BREAK SPACE and IDEOGRAPHIC SPACE counts as blank, so only the sine
  // line gives a note, and its trailing IDEOGRAPHIC SPACE is trimmed from the duration.
  ASSERT_EQ(t.layers[0].notes.size(), 1u);
  EXPECT_EQ(t.layers[0].notes[0].final_segment.duration, 1.0f);
}

// Empty input parses without error and keeps the defaults: tempo 120 and 4 beats per bar.
TEST(ParseText, EmptyTextIsAnEmptyTrack) {
  Track t = parse_ok("");
  EXPECT_TRUE(t.layers.empty());
  EXPECT_EQ(t.tempo, 120.0f);
  EXPECT_EQ(t.signature.beats_per_bar, 4u);
}

// ---- curve conversions -------------------------------------------------------------------------

TEST(Curves, SegmentsFromPoints) {
  // Each row gives normalised points and a length in beats, with the segments and final segment
  // expected back. A segment is a value change, a duration and an easing.
  struct Row {
    std::vector<CurvePoint> points;
    float length;
    std::vector<CurveSegment> segments;
    CurveSegment final_segment;
  };
  // Row four, traced with length 4: the first point at x 0.5 gives a hold of 0.5*4 = 2 beats, the
  // rise of 2 from x 0.5 to 0.75 takes 1 beat with the starting point's EASE_IN, and the tail from
  // 0.75 to 1 is 1 beat. Each segment uses the easing of the point it leaves, and the last segment
  // becomes final_segment.
  const Row rows[] = {
      {{}, 4, {}, {0, 4, EASE}},
      {{{0, 0, EASE}, {1, -2, EASE_LINEAR}}, 1.5f, {}, {-2, 1.5f, EASE}},
      {{{0, -1, EASE_OUT}, {0.25f, 0, EASE}, {1, 0, EASE_LINEAR}},
       2,
       {{-1, 0, EASE_LINEAR}, {1, 0.5f, EASE_OUT}},
       {0, 1.5f, EASE}},
      // A first point after 0 holds first; a last point before 1 leaves a tail.
      {{{0.5f, 0, EASE_IN}, {0.75f, 2, EASE}}, 4, {{0, 2, EASE}, {2, 1, EASE_IN}}, {0, 1, EASE}},
  };
  for (const Row& r : rows) {
    auto [segments, final_segment] = curve_segments_from_points(r.points, r.length);
    EXPECT_EQ(segments, r.segments);
    EXPECT_EQ(final_segment, r.final_segment);
  }
}

// No change over a path gives no points. A final segment alone gives a point at 0 with its easing
// and a point at 1 at its change, 3, marked EASE_LINEAR.
TEST(Curves, PointsFromSegments) {
  EXPECT_TRUE(curve_points_from_segments({}, {0, 4, EASE}).empty());
  EXPECT_EQ(curve_points_from_segments({}, {3, 2, EASE}), (std::vector<CurvePoint>{{0, 0, EASE}, {1, 3, EASE_LINEAR}}));
  // A chain of total duration 0: every x is 0, the first point dropped.
  const std::vector<CurveSegment> zero{{1, 0, EASE_IN}};
  // Values accumulate from 0: the first segment reaches 1, and the final segment adds 2 to reach
  // 3.
  EXPECT_EQ(curve_points_from_segments(zero, {2, 0, EASE_OUT}),
            (std::vector<CurvePoint>{{0, 1, EASE_OUT}, {0, 3, EASE_LINEAR}}));
  // The third example converts back to its points (the jump at 0 becomes the first point).
  const std::vector<CurveSegment> s{{-1, 0, EASE_LINEAR}, {1, 0.5f, EASE_OUT}};
  // x is the time so far divided by the total of 2 beats: 0.5/2 = 0.25.
  EXPECT_EQ(curve_points_from_segments(s, {0, 1.5f, EASE}),
            (std::vector<CurvePoint>{{0, -1, EASE_OUT}, {0.25f, 0, EASE}, {1, 0, EASE_LINEAR}}));
}

// Before the first point, the value is that point's value (1 at x 0), and past the last point it
// is the last value (5). The easing used between two points is the one on the left point. At 0.4:
// 1 + 2*0.5 = 2 (linear).
TEST(Curves, LookupAndEasing) {
  const std::vector<CurvePoint> p{{0.2f, 1, EASE_LINEAR}, {0.6f, 3, EASE_IN}, {1, 5, EASE}};
  EXPECT_EQ(curve_value_at({}, 0.5f), 0.0f);
  EXPECT_EQ(curve_value_at(std::vector<CurvePoint>{{0.5f, 7, EASE}}, 0.0f), 7.0f);
  EXPECT_EQ(curve_value_at(p, 0.0f), 1.0f);
  EXPECT_FLOAT_EQ(curve_value_at(p, 0.4f), 2.0f);
  // EASE_IN at t = 0.5 from 3 toward 5 gives 3 + 2*(1 - cos(pi/4)). EASE is (1 - cos(pi t))/2 and
  // EASE_OUT is sin(pi t/2), which the two lines that follow check.
  EXPECT_FLOAT_EQ(curve_value_at(p, 0.8f), 3.0f + 2.0f * (1.0f - std::cos(std::numbers::pi_v<float> / 4)));
  EXPECT_EQ(curve_value_at(p, 2.0f), 5.0f);
  EXPECT_FLOAT_EQ(ease(EASE, 0.25f), (1 - std::cos(std::numbers::pi_v<float> * 0.25f)) / 2);
  EXPECT_FLOAT_EQ(ease(EASE_OUT, 0.5f), std::sin(std::numbers::pi_v<float> / 4));
  EXPECT_EQ(ease(EASE_LINEAR, 0.3f), 0.3f);
}

}  // namespace
}  // namespace corvale
