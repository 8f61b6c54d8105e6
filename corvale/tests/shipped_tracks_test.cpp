// The game's own music: every track parses with its library, renders, loops, stays below clipping, and
// together the tracks use every feature of the format the game can play.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>

#include "corvale/src/track/format/imports.h"
#include "corvale/src/track/song/curve.h"
#include "test_util.h"

namespace corvale {
namespace {

const auto& TRACKS = test::SHIPPED_TRACKS;
using test::read_source_file;
using test::track_path;

// Loaded as the music player does: the game's asset path, imports next to it.
Track load_shipped(const std::string& name) {
  std::vector<std::string> problems;
  Result<Track, std::string> t = load_track(track_path(name), read_source_file, &problems);
  EXPECT_TRUE(t.ok()) << (t.ok() ? "" : t.error());
  EXPECT_TRUE(problems.empty()) << problems.front();
  return t.ok() ? std::move(t.value()) : Track{};
}

class ShippedTrack : public ::testing::TestWithParam<const char*> {};

TEST_P(ShippedTrack, ParsesImportsRendersAndLoops) {
  const std::string name = GetParam();
  const Track track = load_shipped(name);
  ASSERT_EQ(track.imports.size(), 1u);
  EXPECT_EQ(track.imports[0].path, "_sounds.track");
  ASSERT_TRUE(track.length.has_value());
  ASSERT_TRUE(track.meta.title.has_value());
  EXPECT_FALSE(track.meta.tags.empty());
  EXPECT_GE(track.layers.size(), 5u);
  EXPECT_EQ(audible_layers(track).size(), track.layers.size());
  for (const Layer& layer : track.layers) {
    ASSERT_TRUE(layer.loop_length.has_value()) << layer.name;
    EXPECT_EQ(*layer.loop_length, *track.length) << layer.name;
  }

  Result<RenderedTrack, RenderError> rendered = render_track_layers(track, path_folder(track_path(name)));
  ASSERT_TRUE(rendered.ok()) << describe(rendered.error());
  EXPECT_TRUE(rendered->repeats);
  const uint64_t loop_frames = seconds_to_frames(beats_to_seconds(rendered->tempo, *track.length));
  for (const RenderedLayer& l : rendered->layers) {
    const std::string& layer = track.layers[l.layer_index].name;
    EXPECT_EQ(l.samples.size(), 2 * loop_frames) << layer;
    float peak = 0;
    for (float x : l.samples) {
      ASSERT_TRUE(std::isfinite(x)) << layer;
      peak = std::max(peak, std::fabs(x));
    }
    EXPECT_GT(peak * l.volume, 0.01f) << layer << " is silent";
    // Nothing is cut off loudly at the loop point: the last frame leads smoothly into the first.
    for (int ch = 0; ch < 2; ++ch) {
      EXPECT_LT(std::fabs(l.samples[l.samples.size() - 2 + ch] - l.samples[ch]) * l.volume, 0.05f) << layer;
    }
  }
  const std::vector<float> mix = mix_layers(std::move(rendered.value()));
  const float peak = test::peak(mix);
  // Loud enough to be heard, and never so loud that the soft clip has to bend it into distortion.
  EXPECT_GT(peak, 0.3f);
  EXPECT_LT(peak, 0.8f);
}

INSTANTIATE_TEST_SUITE_P(Music, ShippedTrack, ::testing::ValuesIn(TRACKS));

// The buffer the music player starts for a shipped track: imports merged, layers rendered and mixed,
// soft-clipped. Rendered once per test run, since several tests listen to the same tracks.
const std::vector<float>& played_mix(const std::string& name) {
  static std::map<std::string, std::vector<float>> cache;
  auto it = cache.find(name);
  if (it != cache.end()) return it->second;
  const Track track = load_shipped(name);
  Result<std::vector<float>, RenderError> mix = render_track(track, path_folder(track_path(name)));
  EXPECT_TRUE(mix.ok()) << name << ": " << (mix.ok() ? "" : describe(mix.error()));
  return cache.emplace(name, mix.ok() ? std::move(mix.value()) : std::vector<float>{}).first->second;
}

// The music player's mix, made window by window with no buffer per layer, is the sum of the whole layer buffers
// clipped, bit for bit.
TEST_P(ShippedTrack, WindowedMixIsTheLayerMixBitForBit) {
  const std::string name = GetParam();
  Result<RenderedTrack, RenderError> rendered = render_track_layers(load_shipped(name), path_folder(track_path(name)));
  ASSERT_TRUE(rendered.ok()) << describe(rendered.error());
  std::vector<float> whole = mix_layers(std::move(rendered.value()));
  for (float& x : whole) x = soft_clip(x);
  const std::vector<float>& windowed = played_mix(name);
  ASSERT_EQ(windowed.size(), whole.size());
  EXPECT_EQ(std::memcmp(windowed.data(), whole.data(), whole.size() * sizeof(float)), 0);
}

// Root mean square of both channels over the frames [from, to).
double rms_of_frames(const std::vector<float>& stereo, size_t from, size_t to) {
  double sum = 0;
  for (size_t i = 2 * from; i < 2 * to; ++i) sum += static_cast<double>(stereo[i]) * stereo[i];
  return std::sqrt(sum / static_cast<double>(2 * (to - from)));
}

double decibels(double ratio) { return 20.0 * std::log10(ratio); }

// A player hears the end of the mix run straight into its start, over and over: the level must not dip or
// swell there, not even for a few milliseconds, and the wrap must not click. A click is a sample step larger than the music's own steps.
TEST_P(ShippedTrack, LoopPointIsSeamless) {
  const std::string name = GetParam();
  const std::vector<float>& mix = played_mix(name);
  const size_t frames = mix.size() / 2;
  const size_t quarter_second = 11025;
  ASSERT_GT(frames, 4 * quarter_second);
  const double head = rms_of_frames(mix, 0, quarter_second);
  const double tail = rms_of_frames(mix, frames - quarter_second, frames);
  ASSERT_GT(head, 0.0);
  EXPECT_LE(std::fabs(decibels(tail / head)), 6.0)
      << "last 250 ms " << decibels(tail) << " dB, first 250 ms " << decibels(head) << " dB";
  // Nor may the sound fade out just before the end or come in late after the start: a held pad that stops
  // even 10 ms short of the loop end ticks. The last and first 10 ms each keep within 6 dB of the music
  // next to them.
  const size_t seam = 441;
  const double last = rms_of_frames(mix, frames - seam, frames);
  const double before = rms_of_frames(mix, frames - quarter_second, frames - seam);
  const double first = rms_of_frames(mix, 0, seam);
  const double after = rms_of_frames(mix, seam, quarter_second);
  EXPECT_GE(decibels(last / before), -6.0)
      << "last 10 ms " << decibels(last) << " dB, the 240 ms before them " << decibels(before) << " dB";
  EXPECT_GE(decibels(first / after), -6.0)
      << "first 10 ms " << decibels(first) << " dB, the 240 ms after them " << decibels(after) << " dB";

  std::vector<float> steps;
  steps.reserve(mix.size());
  for (size_t i = 2; i < mix.size(); ++i) steps.push_back(std::fabs(mix[i] - mix[i - 2]));
  std::nth_element(steps.begin(), steps.begin() + steps.size() * 999 / 1000, steps.end());
  const float music_step = steps[steps.size() * 999 / 1000];
  for (int ch = 0; ch < 2; ++ch) {
    EXPECT_LE(std::fabs(mix[ch] - mix[mix.size() - 2 + ch]), music_step) << "channel " << ch;
  }
}

// One note as a layer plays it: motif notes placed as the renderer places them (trims, skips and pitch,
// start and duration overrides applied, the use's transpose added).
struct PlayedNote {
  const std::string& sound;
  float start = 0;          // beats
  float length = 0;         // beats
  float pitch = 0;          // degree
  bool own_tuning = false;  // a motif use that names its own tuning
};

void for_each_played_note(const Track& track, const Layer& layer, const std::function<void(const PlayedNote&)>& note) {
  for (const Note& n : layer.notes) note({n.sound, n.start, note_length(n), n.pitch});
  for (const MotifUse& use : layer.motif_uses) {
    const std::vector<MotifNote>& notes = track.motifs.at(use.motif).notes;
    for (size_t i = 0; i < notes.size(); ++i) {
      if (use.trim && (i < use.trim->from || i >= use.trim->from + use.trim->count)) continue;
      const MotifOverride* ov = nullptr;
      for (const MotifOverride& o : use.overrides) {
        if (o.index == i) {
          ov = &o;
          break;
        }
      }
      if (ov && ov->skip) continue;
      const float start = ov && ov->start ? *ov->start : notes[i].start;
      const float length = ov && ov->duration ? *ov->duration : note_length(notes[i]);
      const float pitch = (ov && ov->pitch ? *ov->pitch : notes[i].pitch) + use.transpose;
      note({use.sound, use.start + start, length, pitch, use.tuning.has_value()});
    }
  }
}

// A looping layer cuts whatever would sound past its loop end, so every note's release, and the echo of it
// down to a twentieth of the dry sound, has to die away before the loop starts again.
TEST(ShippedTracks, NothingRingsPastTheLoopEnd) {
  for (const char* name : TRACKS) {
    const Track track = load_shipped(name);
    const TempoMap tempo = tempo_map_for(track);
    for (const Layer& layer : track.layers) {
      ASSERT_TRUE(layer.loop_length.has_value());
      float echo_seconds = 0;
      for (const Effect& e : layer.effects) {
        if (e.kind == EffectKind::Echo && e.mix > 0.05f && e.feedback > 0) {
          echo_seconds += e.delay * std::ceil(std::log(0.05f / e.mix) / std::log(e.feedback));
        }
      }
      const float loop_end = beats_to_seconds(tempo, *layer.loop_length);
      for_each_played_note(track, layer, [&](const PlayedNote& n) {
        const auto found = track.sounds.find(n.sound);
        const float release = found == track.sounds.end() ? 0.0f : found->second.release.seconds;
        EXPECT_LE(beats_to_seconds(tempo, n.start + n.length) + release + echo_seconds, loop_end + 1e-3f)
            << name << " " << layer.name << ": " << n.sound << " at beat " << n.start;
      });
    }
  }
}

// Every pitched note, the tuned drums included, lands on a note of its track's key; only a motif use that
// names its own tuning steps outside on purpose. The nineteen-step twilight track has no twelve-tone key.
TEST(ShippedTracks, PitchedNotesStayInTheKey) {
  const std::pair<const char*, const char*> keys[] = {
      {"title", "D E F# G A B C#"},        {"ulvena", "G A B C D E F"},          {"leaf_kingdom", "F G A Bb C D E"},
      {"sweet_kingdom", "C D E F G A B"},  {"shiver_kingdom", "E F# G A B C D"}, {"sand_kingdom", "D Eb F# G A Bb C"},
      {"heat_kingdom", "D Eb F G A Bb C"}, {"aqua_kingdom", "Eb F G A Bb C D"}};
  const char* const names[12] = {"A", "Bb", "B", "C", "C#", "D", "Eb", "E", "F", "F#", "G", "Ab"};
  for (const auto& [name, key] : keys) {
    const Track track = load_shipped(name);
    for (const Layer& layer : track.layers) {
      const auto named = layer.tuning ? track.tunings.find(*layer.tuning) : track.tunings.end();
      const Tuning& tuning = named == track.tunings.end() ? default_tuning() : named->second;
      for_each_played_note(track, layer, [&](const PlayedNote& n) {
        const auto found = track.sounds.find(n.sound);
        // Noise-led drums (snare, hats, shaker) have no pitch to speak of.
        if (n.own_tuning || found == track.sounds.end() || found->second.noise >= 0.5f) return;
        const double semitones = 12.0 * std::log2(layer.root * degree_ratio(tuning, n.pitch) / 440.0);
        const std::string pitch_class = names[((static_cast<int>(std::lround(semitones)) % 12) + 12) % 12];
        EXPECT_NE((" " + std::string(key) + " ").find(" " + pitch_class + " "), std::string::npos)
            << name << " " << layer.name << ": " << n.sound << " at beat " << n.start << " plays " << pitch_class;
      });
    }
  }
}

// A constant offset wastes headroom and thumps when the music starts or fades.
TEST_P(ShippedTrack, CarriesNoDcOffset) {
  const std::vector<float>& mix = played_mix(GetParam());
  for (int ch = 0; ch < 2; ++ch) {
    double sum = 0;
    for (size_t i = ch; i < mix.size(); i += 2) sum += mix[i];
    EXPECT_LT(std::fabs(sum / static_cast<double>(mix.size() / 2)), 0.005) << "channel " << ch;
  }
}

// Each level's loop runs a minute or two before it repeats; the title theme may be shorter.
TEST(ShippedTracks, LevelMusicRunsAMinuteOrTwo) {
  for (const char* name : TRACKS) {
    const double seconds = static_cast<double>(played_mix(name).size() / 2) / 44100.0;
    EXPECT_LE(seconds, 120.0) << name;
    EXPECT_GE(seconds, std::string(name) == "title" ? 30.0 : 60.0) << name;
  }
}

// The volcano's driving music must not sound quieter than the still ice fields.
TEST(ShippedTracks, HeatIsNoQuieterThanShiver) {
  const std::vector<float>& heat = played_mix("heat_kingdom");
  const std::vector<float>& shiver = played_mix("shiver_kingdom");
  EXPECT_GE(decibels(rms_of_frames(heat, 0, heat.size() / 2)), decibels(rms_of_frames(shiver, 0, shiver.size() / 2)));
}

TEST(ShippedTracks, NotesStayUnderTenSeconds) {
  for (const char* name : TRACKS) {
    const Track track = load_shipped(name);
    const TempoMap tempo = tempo_map_for(track);
    auto seconds = [&](float start, float beats) {
      return beats_to_seconds(tempo, start + beats) - beats_to_seconds(tempo, start);
    };
    for (const Layer& layer : track.layers) {
      for (const Note& n : layer.notes) EXPECT_LT(seconds(n.start, note_length(n)), 10.0f) << name << " " << layer.name;
      for (const MotifUse& use : layer.motif_uses) {
        for (const MotifNote& n : track.motifs.at(use.motif).notes) {
          EXPECT_LT(seconds(use.start + n.start, note_length(n)), 10.0f) << name << " " << use.motif;
        }
        for (const MotifOverride& ov : use.overrides) {
          if (ov.duration) {
            EXPECT_LT(seconds(use.start, *ov.duration), 10.0f) << name << " " << use.motif;
          }
        }
      }
    }
  }
}

TEST(ShippedTracks, EachIsItsOwnPiece) {
  std::set<std::string> titles;
  std::set<std::pair<float, float>> tempo_and_length;
  for (const char* name : TRACKS) {
    const Track t = load_shipped(name);
    titles.insert(*t.meta.title);
    tempo_and_length.insert({t.tempo, *t.length});
  }
  EXPECT_EQ(titles.size(), std::size(TRACKS));
  EXPECT_GE(tempo_and_length.size(), std::size(TRACKS) - 1);
}

// Every feature the game can play appears somewhere in the shipped music (the singing voice and sampler
// sounds are left out: the game cannot sing and ships no sample files).
TEST(ShippedTracks, TogetherUseEveryPlayableFeature) {
  std::vector<Track> tracks;
  for (const char* name : TRACKS) tracks.push_back(load_shipped(name));
  std::map<std::string, bool> seen;
  auto mark = [&](const std::string& feature, bool present) { seen[feature] = seen[feature] || present; };
  auto note_features = [&](const NoteBody& n, const std::string& where) {
    mark(where + " glide or pitch curve", !n.segments.empty() || n.final_segment.change != 0);
    mark(where + " multi-piece pitch curve", n.segments.size() >= 2);
    mark(where + " volume curve", !n.volume_curve.empty());
    mark(where + " volume", n.volume != 1.0f);
    mark(where + " arpeggio", !n.arpeggio.offsets.empty());
  };
  std::set<uint8_t> easings;
  auto easing_seen = [&](Easing e) { easings.insert(static_cast<uint8_t>(e.ease_in * 2 + e.ease_out)); };
  for (const Track& t : tracks) {
    mark("tempo ramp", t.tempo_ratio != 1.0f);
    mark("signature other than 4/4", t.signature.beats_per_bar != 4);
    mark("subtitles", !t.subtitles.empty());
    mark("text section", !t.text_sections.empty());
    for (const auto& [name, s] : t.sounds) {
      mark("several partials", s.partials.size() >= 2);
      for (const Partial& p : s.partials) {
        mark("sub partial", p.wave == "triangle" && p.multiplier == 0.5f);
        mark("fifth partial", p.wave == "sine" && p.multiplier == 1.5f);
        mark("octave partial", p.wave == "sine" && p.multiplier == 2.0f);
        mark("custom wave partial", t.waves.count(p.wave) > 0);
        mark("multiplied partial", p.multiplier != 1.0f && p.multiplier != 0.5f && p.multiplier != 1.5f);
        mark("duty", p.duty > 0);
        mark("soft square", p.wave == "soft_square");
      }
      mark("noise", s.noise > 0);
      mark("vibrato", s.vibrato.depth > 0);
      mark("vibrato wave", !s.vibrato.wave.empty());
      mark("tremolo", s.tremolo.depth > 0);
      mark("tremolo custom wave", t.waves.count(s.tremolo.wave) > 0);
      mark("attack", s.attack.seconds > 0);
      mark("decay", s.decay.seconds > 0);
      mark("release", s.release.seconds > 0);
      mark("sustain", s.sustain != 1.0f);
      mark("slide", s.slide_time > 0);
      mark("distortion", s.distortion > 0);
      mark("steps", s.steps > 0);
      mark("detune", s.detune > 0);
      mark("vol-jitter", s.vol_jitter > 0);
      mark("sound volume", s.volume != 1.0f);
      mark("sound arpeggio", !s.arpeggio.offsets.empty());
      for (const EnvelopeStage* st : {&s.attack, &s.decay, &s.release}) {
        if (st->seconds > 0) easing_seen(st->easing);
      }
    }
    for (const auto& [name, w] : t.waves) {
      mark("custom wave", w.points.size() >= 3);
    }
    for (const auto& [name, tuning] : t.tunings) {
      mark("ratio tuning", tuning.ratios.size() == 7);
      mark("equal tuning", tuning.ratios.size() >= 12 && tuning.ratios[1] == std::exp2(1.0f / tuning.ratios.size()));
      mark("stretched period", tuning.period != 2.0f);
    }
    for (const auto& [name, motif] : t.motifs) {
      for (const MotifNote& n : motif.notes) note_features(n, "motif note");
    }
    for (const Layer& layer : t.layers) {
      mark("layer tuning", layer.tuning.has_value());
      mark("layer root", layer.root != 440.0f);
      mark("layer pan", layer.pan != 0.0f);
      mark("layer volume", layer.volume != 1.0f);
      for (const Effect& e : layer.effects) mark("effect " + std::to_string(static_cast<int>(e.kind)), true);
      for (const Note& n : layer.notes) note_features(n, "layer note");
      for (const MotifUse& use : layer.motif_uses) {
        mark("motif transpose", use.transpose != 0.0f);
        mark("motif tuning", use.tuning.has_value());
        mark("motif trim", use.trim.has_value());
        for (const MotifOverride& ov : use.overrides) {
          mark("override skip", ov.skip);
          mark("override pitch", ov.pitch.has_value());
          mark("override start", ov.start.has_value());
          mark("override glide", ov.glide.has_value());
          mark("override volume", ov.volume.has_value());
          mark("override duration", ov.duration.has_value());
          mark("override pitch curve", ov.pitch_curve.has_value());
        }
      }
    }
  }
  for (const auto& [feature, present] : seen) EXPECT_TRUE(present) << "no shipped track uses: " << feature;
  EXPECT_EQ(easings.size(), 4u) << "not every envelope curve is used";
  for (int kind = 0; kind < 5; ++kind) EXPECT_TRUE(seen["effect " + std::to_string(kind)]) << "effect " << kind;
}

TEST(ShippedTracks, LibraryStandsAlone) {
  const std::optional<std::vector<uint8_t>> bytes = read_source_file("assets/music/_sounds.track");
  ASSERT_TRUE(bytes.has_value());
  const Track lib = test::parse_ok(std::string(bytes->begin(), bytes->end()));
  EXPECT_GE(lib.sounds.size(), 25u);
  EXPECT_TRUE(lib.layers.empty());
  // Every instrument builds its wave tables from the library alone.
  for (const auto& [name, sound] : lib.sounds) {
    for (const Partial& p : sound.partials) {
      if (p.duty == 0) {
        EXPECT_TRUE(build_wave_table(lib.waves, p.wave).ok()) << name << " " << p.wave;
      }
    }
    for (const Lfo* lfo : {&sound.vibrato, &sound.tremolo}) {
      if (lfo->depth > 0) {
        EXPECT_TRUE(build_wave_table(lib.waves, lfo->wave.empty() ? "sine" : lfo->wave).ok()) << name;
      }
    }
  }
}

}  // namespace
}  // namespace corvale
