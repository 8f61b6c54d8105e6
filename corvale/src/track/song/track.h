// The parsed track: plain records of names, numbers and lists that the parser fills and the renderer reads.
#pragma once

#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace corvale {

// Shapes a ramp: both flags give the cosine S-curve, one flag a quarter-sine, none a straight line.
struct Easing {
  uint8_t ease_in = 1;   // 0 or 1
  uint8_t ease_out = 1;  // 0 or 1
  friend bool operator==(const Easing&, const Easing&) = default;
};
inline constexpr Easing EASE_LINEAR{0, 0};
inline constexpr Easing EASE_IN{1, 0};
inline constexpr Easing EASE_OUT{0, 1};
inline constexpr Easing EASE{1, 1};

struct CurvePoint {
  float x = 0;
  float y = 0;
  Easing easing = EASE;  // shapes the stretch that leaves this point
  friend bool operator==(const CurvePoint&, const CurvePoint&) = default;
};

struct CurveSegment {
  float change = 0;    // value change over the segment
  float duration = 0;  // beats
  Easing easing = EASE;
  friend bool operator==(const CurveSegment&, const CurveSegment&) = default;
};

struct Arpeggio {
  std::vector<float> offsets;  // semitones; empty means no arpeggio
  float rate = 0;              // steps per second
};

struct Lfo {
  std::string wave;  // empty: not given
  float rate = 0;    // Hz
  float depth = 0;   // semitones (vibrato) or gain fraction (tremolo)
};

struct EnvelopeStage {
  float seconds = 0;
  Easing easing = EASE;
};

struct Partial {
  std::string wave;         // built-in name after alias normalisation, or a custom wave of the track
  float multiplier = 1.0f;  // frequency multiplier
  float weight = 0;
  float duty = 0;  // 0..1, 0 = not given
};

enum class VoiceParam : uint8_t { FormantShift = 0, Tilt = 1, Breathiness = 2, Vibrato = 3 };

struct VoiceSettings {
  std::string text;
  std::vector<std::pair<VoiceParam, float>> params;
  uint64_t ensemble = 0;  // singer count, 0 = not given
};

struct SampleZone {
  std::string file;
  float low = -std::numeric_limits<float>::infinity();
  float high = std::numeric_limits<float>::infinity();
};

struct Sound {
  std::vector<Partial> partials;
  float noise = 0;
  Lfo vibrato;
  Lfo tremolo;
  EnvelopeStage attack;
  EnvelopeStage decay;
  float sustain = 1.0f;
  EnvelopeStage release;
  float slide_amount = 0;  // semitones at the note start
  float slide_time = 0;    // seconds
  float distortion = 0;
  uint32_t steps = 0;  // phase quantisation, 0 = none
  float detune = 0;    // degrees of the tuning
  float vol_jitter = 0;
  float volume = 1.0f;
  Arpeggio arpeggio;
  VoiceSettings voice;
  std::vector<SampleZone> sample_zones;
};

// The note fields shared by layer notes and motif notes.
struct NoteBody {
  float start = 0;  // beats
  float pitch = 0;  // degree at the note start
  std::vector<CurveSegment> segments;
  CurveSegment final_segment;
  float volume = 1.0f;
  std::vector<CurvePoint> volume_curve;  // x over the note's length
  Arpeggio arpeggio;
  std::string text;
  bool text_apostrophe = false;
};

struct Note : NoteBody {
  std::string sound;
};

struct MotifNote : NoteBody {};

struct Motif {
  std::vector<MotifNote> notes;
};

struct MotifTrim {
  uint64_t from = 0;
  uint64_t count = 0;
};

struct MotifOverride {
  uint64_t index = 0;
  std::optional<float> pitch;
  std::optional<float> start;
  std::optional<float> glide;
  std::optional<float> volume;
  std::optional<float> duration;
  std::optional<std::vector<CurvePoint>> pitch_curve;
  bool skip = false;
  std::optional<std::string> text;
};

struct MotifUse {
  std::string motif;
  float start = 0;
  std::string sound;
  float transpose = 0;  // degrees
  std::optional<std::string> tuning;
  std::optional<MotifTrim> trim;
  std::vector<MotifOverride> overrides;
};

enum class EffectKind : uint8_t { Lowpass = 0, Highpass = 1, Echo = 2, Tremolo = 3, Bitcrusher = 4 };

struct Effect {
  EffectKind kind = EffectKind::Lowpass;
  float cutoff = 0;    // Lowpass, Highpass (Hz)
  float delay = 0;     // Echo (seconds)
  float feedback = 0;  // Echo
  float mix = 0;       // Echo
  float rate = 0;      // Tremolo (Hz)
  float depth = 0;     // Tremolo
  uint8_t bits = 16;   // Bitcrusher, 1..16
};

struct VolumeParam {
  std::string name;
  float scale = 1.0f;
};

struct Layer {
  std::string name;
  std::vector<Note> notes;
  std::vector<MotifUse> motif_uses;
  std::vector<Effect> effects;
  float volume = 1.0f;
  std::optional<VolumeParam> volume_param;
  std::optional<std::string> tuning;
  float root = 440.0f;               // Hz of degree 0
  float pan = 0;                     // -1 left .. +1 right
  std::optional<float> loop_length;  // beats
  float loop_skip = 0;
  bool mute = false;
  bool solo = false;
};

struct Tuning {
  std::vector<float> ratios;  // one period
  float period = 2.0f;
};

struct Wave {
  std::vector<CurvePoint> points;  // x in 0..1, non-decreasing
};

struct Import {
  std::string path;
  bool refresh = false;
};

enum class Comparison : uint8_t { Less = 0, LessEqual = 1, Greater = 2, GreaterEqual = 3, Equal = 4, NotEqual = 5 };

struct ConditionPlays {};
struct ConditionRandom {};
struct ConditionParam {
  std::string name;
};
using ConditionSource = std::variant<ConditionPlays, ConditionRandom, ConditionParam>;

struct JumpCondition {
  ConditionSource source;
  Comparison comparison = Comparison::Less;
  float value = 0;
};

struct TrackJump {
  std::string target;
  float skip = 0;
  std::optional<JumpCondition> condition;
};

struct TrackMeta {
  std::optional<std::string> title;
  std::optional<std::string> description;
  std::optional<std::string> author;
  std::vector<std::string> tags;
};

struct Subtitle {
  float beat = 0;
  std::string text;
};

struct TextSection {
  std::string name;
  std::vector<std::string> lines;
};

struct Signature {
  uint32_t beats_per_bar = 4;
  uint32_t beat_unit = 4;
};

// Maps iterate in ascending byte order of the name (std::string compares as unsigned bytes).
struct Track {
  std::vector<Import> imports;
  std::vector<Layer> layers;
  std::vector<TrackJump> jumps;
  TrackMeta meta;
  std::vector<Subtitle> subtitles;
  std::vector<TextSection> text_sections;
  std::optional<float> length;  // beats
  std::map<std::string, Sound> sounds;
  std::set<std::string> defined_sounds;
  std::map<std::string, Motif> motifs;
  std::map<std::string, Tuning> tunings;
  std::map<std::string, Wave> waves;
  std::map<std::string, float> params;
  Signature signature;
  float tempo = 120.0f;  // beats per minute at beat 0
  float tempo_ratio = 1.0f;
};

struct ParseError {
  std::string message;
  uint32_t line = 0;  // 1-based, counting every line of the file
};

// A value or an error, for the loaders and renderers that must not throw across the package boundary.
template <class T, class E>
class Result {
 public:
  Result(T value) : v_(std::move(value)) {}
  Result(E error) : v_(std::move(error)) {}
  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() { return std::get<0>(v_); }
  const T& value() const { return std::get<0>(v_); }
  E& error() { return std::get<1>(v_); }
  const E& error() const { return std::get<1>(v_); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

 private:
  std::variant<T, E> v_;
};

// The length of a note in beats: the durations of every piece of its pitch path.
inline float note_length(const NoteBody& note) {
  float sum = 0;
  for (const CurveSegment& s : note.segments) sum += s.duration;
  return note.final_segment.duration + sum;
}

}  // namespace corvale
