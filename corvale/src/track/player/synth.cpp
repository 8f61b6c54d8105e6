// Note synthesis: the oscillators, the wave-table builders, render bounds, and the sampler and synth voices.
#include "corvale/src/track/player/synth.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "corvale/src/track/player/envelope.h"
#include "corvale/src/track/player/exp2_block.h"
#include "corvale/src/track/player/lanes.h"
#include "corvale/src/track/player/sampler.h"
#include "corvale/src/track/song/curve.h"

namespace corvale {
namespace {

// Fractional part of x / 2π, truncated toward zero (negative for negative x), as the oscillators use it.
float phase_fraction(float x) {
  const float cycles = x / TAU;
  return cycles - std::trunc(cycles);
}

bool is_built_in_wave(std::string_view name) {
  return name == "saw" || name == "sine" || name == "hill" || name == "square" || name == "triangle" ||
         name == "soft_square";
}

float oscillator(std::string_view name, float x) {
  if (name == "saw") return saw_wave(x);
  if (name == "sine") return sine_wave(x);
  if (name == "triangle") return triangle_wave(x);
  if (name == "square") return square_wave(x);
  if (name == "soft_square") return soft_square_wave(x);
  return hill_wave(x);
}

// Per-note random detune (degrees) and volume factor, fixed by sound name, pitch and start.
struct NoteRandom {
  float detune = 0;
  float jitter = 1;
};

uint32_t mix_bits(uint32_t x) {
  x += 0x9e3779b9u;
  x ^= x >> 16;
  x *= 569420461u;
  x ^= x >> 15;
  x *= 1935289751u;
  x ^= x >> 15;
  return x;
}

float unit_signed(uint32_t u) { return std::fma(static_cast<float>(u) * 0x1p-32f, 2.0f, -1.0f); }

NoteRandom note_random(const Note& note, const Sound& sound) {
  uint32_t h = 0x811c9dc5u;
  for (unsigned char c : note.sound) {
    h ^= c;
    h *= 16777619u;
  }
  const uint32_t s = std::rotl(std::bit_cast<uint32_t>(note.pitch), 16) ^ std::bit_cast<uint32_t>(note.start) ^ h;
  const uint32_t u1 = mix_bits(s);
  const uint32_t u2 = mix_bits(u1);
  return {unit_signed(u1) * sound.detune, std::fma(unit_signed(u2), sound.vol_jitter, 1.0f)};
}

// Where a note's frames may land: the loop bound cuts them, the length cap refuses them.
struct FrameSpan {
  uint64_t start = 0;
  uint64_t count = 0;  // frames to write from start
};

RenderError too_long() { return {RenderErrorKind::LayerTooLong, "", "the layer would last over 10 minutes"}; }

Result<FrameSpan, RenderError> writable_span(uint64_t& layer_frames, uint64_t start, uint64_t count,
                                             std::optional<uint64_t> loop_frames) {
  uint64_t end = saturating_add(start, count);
  if (loop_frames) {
    end = std::min(end, *loop_frames);
  } else if (count > 0 && end > MAX_LAYER_FRAMES) {
    return too_long();
  }
  if (end <= start) return FrameSpan{start, 0};
  RenderBudget* budget = current_render_budget();
  // The layer's growth is charged before the note's work: a track past both bounds is then refused for its length,
  // whichever order its workers happen to run in. A looping layer's whole period was charged when its length was
  // set.
  const bool grows = layer_frames < end;
  if (budget && grows && !loop_frames) {
    if (auto err = budget->charge_frames(end - layer_frames)) return *err;
  }
  if (budget) {
    if (auto err = budget->charge_note_frames(end - start)) return *err;
  }
  if (grows) layer_frames = end;
  return FrameSpan{start, end - start};
}

thread_local RenderBudget* thread_budget = nullptr;

std::string join_sample_path(const std::optional<std::string>& base, const std::string& file) {
  if (file.starts_with("/") || !base || base->empty()) return file;
  if (base->back() == '/') return *base + file;
  return *base + "/" + file;
}

const SampleZone& choose_zone(const std::vector<SampleZone>& zones, float pitch) {
  for (const SampleZone& z : zones) {
    if (z.low <= pitch && pitch <= z.high) return z;
  }
  const SampleZone* best = &zones[0];
  float best_distance = 0;
  for (size_t k = 0; k < zones.size(); ++k) {
    const float d = std::min(std::fabs(zones[k].low - pitch), std::fabs(zones[k].high - pitch));
    if (k == 0 || d < best_distance) best = &zones[k], best_distance = d;
  }
  return *best;
}

// The sampler voice made ready: its decoded sample, its playback step and its volume curve.
struct SamplerVoice {
  std::shared_ptr<const std::vector<float>> samples;  // not empty
  float step = 1.0f;
  uint64_t count = 0;  // the voice's whole length in frames, which the volume curve spans
  std::vector<CurvePoint> volume_points;
  float volume = 1.0f;
};

// The sampler voice of a note, or nothing when it renders nothing (an empty sample or a step that is not positive).
Result<std::optional<SamplerVoice>, RenderError> prepare_sampler_voice(const Note& note, const Sound& sound,
                                                                       const Tuning& tuning, float root, float detune,
                                                                       float jitter,
                                                                       const std::optional<std::string>& sample_base,
                                                                       SampleCache& cache) {
  const SampleZone& zone = choose_zone(sound.sample_zones, note.pitch);
  const std::string path = join_sample_path(sample_base, zone.file);
  std::shared_ptr<const std::vector<float>> samples;
  if (auto it = cache.samples.find(path); it != cache.samples.end()) {
    samples = it->second;
  } else {
    Result<std::shared_ptr<const std::vector<float>>, RenderError> decoded = load_sample_file(path);
    if (!decoded) return decoded.error();
    samples = decoded.value();
    cache.samples.emplace(path, samples);
  }
  const std::vector<float>& s = *samples;
  const float step = (root * degree_ratio(tuning, note.pitch + detune)) / (root * degree_ratio(tuning, 0.0f));
  if (s.empty() || !(step > 0)) return std::optional<SamplerVoice>{};
  SamplerVoice v;
  v.samples = samples;
  v.step = step;
  v.count = std::max<uint64_t>(1, saturating_cast<uint64_t>(static_cast<float>(s.size()) / step));
  v.volume_points = scale_volume_curve(note, jitter);
  v.volume = sound.volume;
  return std::optional<SamplerVoice>(std::move(v));
}

// Adds the sampler voice's frames [from, to) (counted from its start) at `frames_out`.
void add_sampler_frames(const SamplerVoice& v, float gain_left, float gain_right, uint64_t from, uint64_t to,
                        float* frames_out) {
  const std::vector<float>& s = *v.samples;
  const size_t last = s.size() - 1;
  for (uint64_t i = from; i < to; ++i) {
    const float q = static_cast<float>(i) * v.step;
    const size_t j = std::min<size_t>(saturating_cast<size_t>(q), last);
    const float a = s[j];
    const float b = j + 1 < s.size() ? s[j + 1] : a;
    const float u = static_cast<float>(i) / static_cast<float>(v.count);
    const float value = (a + (b - a) * (q - static_cast<float>(j))) * curve_value_at(v.volume_points, u) * v.volume;
    float* frame = frames_out + 2 * (i - from);
    frame[0] += gain_left * value;
    frame[1] += gain_right * value;
  }
}

Result<std::shared_ptr<const WaveReader>, RenderError> lfo_table(const Track& track, const Lfo& lfo,
                                                                 TableCache& cache) {
  const std::string name = lfo.wave.empty() ? std::string("sine") : lfo.wave;
  if (auto it = cache.lfo_waves.find(name); it != cache.lfo_waves.end()) return it->second;
  Result<WaveTable, RenderError> table = build_wave_table(track.waves, name);
  if (!table) return table.error();
  auto shared = std::make_shared<const WaveReader>(make_wave_reader(table.value()));
  cache.lfo_waves.emplace(name, shared);
  return shared;
}

Result<std::shared_ptr<const std::vector<WaveReader>>, RenderError> partial_tables(const Track& track,
                                                                                   const std::string& sound_name,
                                                                                   const Sound& sound,
                                                                                   TableCache& cache) {
  if (auto it = cache.partials.find(sound_name); it != cache.partials.end()) return it->second;
  std::vector<WaveReader> tables;
  for (const Partial& p : sound.partials) {
    if (p.duty > 0) {
      tables.push_back(make_wave_reader(build_pulse_table(p.duty)));
      continue;
    }
    Result<WaveTable, RenderError> t = build_wave_table(track.waves, p.wave);
    if (!t) return t.error();
    tables.push_back(make_wave_reader(t.value()));
  }
  auto shared = std::make_shared<const std::vector<WaveReader>>(std::move(tables));
  cache.partials.emplace(sound_name, shared);
  return shared;
}

// tanh for the distortion, four values at a time, within about 1e-10 of the true value before rounding to float
// (std::tanh is within an ulp or so; the difference is far below anything audible): (e - 1) / (e + 1) with
// e = e^2|y| and y's sign; from |y| = 20 on, tanh is 1 in float, and NaN stays NaN. e^z: z = k ln 2 + r with
// |r| <= ln 2 / 2, e^r by its Taylor series to r^9 (the first term left out is below 1e-11), and 2^k put in the
// exponent bits, all in double.
[[gnu::always_inline]] inline Float4 distortion_tanh(Float4 y) {
  const Int4 bits = std::bit_cast<Int4>(y);
  const Float4 a = std::bit_cast<Float4>(bits & 0x7fffffff);
  const Int4 small = a < 20.0f;
  const Double4 z = 2.0 * __builtin_convertvector(small ? a : 0.0f, Double4);
  constexpr double ln2_hi = 0x1.62e42fefa39efp-1, ln2_lo = 0x1.abc9e3b39803fp-56;
  constexpr double round_up = 0x1.8p52;  // adding it rounds to a whole number, held in the low bits
  const Double4 shifted = z * (1 / ln2_hi) + round_up;
  const Double4 k = shifted - round_up;
  const Double4 r = (z - k * ln2_hi) - k * ln2_lo;
  const Double4 p =
      1.0 +
      r * (1.0 +
           r * (0.5 + r * (1.0 / 6 +
                           r * (1.0 / 24 +
                                r * (1.0 / 120 +
                                     r * (1.0 / 720 + r * (1.0 / 5040 + r * (1.0 / 40320 + r * (1.0 / 362880)))))))));
  const Long4 power = ((Long4)shifted - std::bit_cast<int64_t>(round_up) + 1023) << 52;
  const Double4 e = p * (Double4)power;
  const Float4 t = __builtin_convertvector((e - 1.0) / (e + 1.0), Float4);
  const Float4 magnitude = small ? t : (a != a ? a : 1.0f);
  return std::bit_cast<Float4>(std::bit_cast<Int4>(magnitude) | (bits & static_cast<int32_t>(0x80000000u)));
}

// Frames a note makes at a time (see render_synth_voice).
constexpr size_t BLOCK = VOICE_BLOCK;

// Bounds of the voices a layer render keeps for reuse (about 6 s for one note, 8 MB for them all): what a
// track of the most layers can hold beside its buffers stays a fraction of their bound.
constexpr uint64_t MAX_KEPT_VOICE_FRAMES = 1 << 18;
constexpr uint64_t MAX_KEPT_LAYER_FRAMES = 1 << 21;

// The bits of everything a synth voice's frames depend on besides its volume curve: the sound (by name, within
// one track), the arpeggio, the pitch path in Hz (root, tuning, pitch and detune folded in), the note's length
// and the frames written.
std::string voice_key(const std::string& sound, const Arpeggio& arpeggio, const std::vector<CurvePoint>& pitch_points,
                      uint64_t length, uint64_t count) {
  std::string key;
  auto put = [&key](const void* data, size_t bytes) { key.append(static_cast<const char*>(data), bytes); };
  const uint64_t sizes[] = {sound.size(), arpeggio.offsets.size(), pitch_points.size(), length, count};
  put(sizes, sizeof sizes);
  key += sound;
  put(&arpeggio.rate, sizeof(float));
  put(arpeggio.offsets.data(), arpeggio.offsets.size() * sizeof(float));
  for (const CurvePoint& p : pitch_points) {
    put(&p.x, sizeof(float));
    put(&p.y, sizeof(float));
    key += static_cast<char>((p.easing.ease_in ? 2 : 0) + (p.easing.ease_out ? 1 : 0));
  }
  return key;
}


// What one note's synthesized voice is made from, fixed before its first frame.
struct VoiceNote {
  const Note& note;
  const Sound& sound;        // a copy for a bare wave name
  const Arpeggio& arpeggio;  // the note's own when it has offsets, else the sound's
  const Tuning& tuning;
  float root = 0.0f;  // Hz of degree 0
  const TempoMap& tempo;
  float detune = 0.0f;  // scale degrees added to the pitch
  float jitter = 1.0f;  // factor on the volume curve
  uint64_t start_frame = 0;
};

// A synth voice made ready: its tables, pitch and volume points in Hz and level, its envelope, and the
// constants of its per-frame work, with flags for the work a note does not need.
struct SynthVoice {
  const Sound* sound = nullptr;
  const Arpeggio* arpeggio = nullptr;
  std::shared_ptr<const std::vector<WaveReader>> tables;  // one per partial
  std::shared_ptr<const WaveReader> vibrato_table, tremolo_table;
  // The pitch factors and tremolo gains of the voice's frames, made before for the notes of its sound (they
  // depend only on the frame and the sound's modulation), or null.
  std::shared_ptr<const std::vector<float>> pitch_factors, tremolo_gains;
  std::vector<CurvePoint> pitch_points;  // y in Hz
  std::vector<CurvePoint> volume_points;
  Envelope env;
  size_t partial_count = 0;
  bool use_tremolo = false, use_vibrato = false, use_slide = false, use_arpeggio = false, use_noise = false,
       use_distortion = false;
  float tremolo_step = 0, tremolo_depth = 0, vibrato_step = 0, vibrato_depth = 0;  // steps in radians a second
  float noise = 0, drive = 1, volume = 1, slide_amount = 0, slide_time = 0;
  uint32_t steps = 0;
  float length_f = 0;  // the note's length in frames
  // Most notes have a flat pitch path and a flat volume and many no modulation at all: the work whose result
  // cannot change from frame to frame is skipped (computed once, the values are identical).
  bool flat_pitch = false, flat_volume = false, steady_pitch = false, needs_position = false;
  float steady_step = 0;  // radians a frame of a steady pitch
  // Frames in [steady_begin, steady_end) are past the attack and before any decay or release: their envelope is
  // exactly `sustain` (Envelope::at gives min(1, 1 · 1) · sustain there).
  uint64_t steady_begin = 0, steady_end = UINT64_MAX;
  bool exact_in_double = false;  // every frame number involved is below 2^52: Envelope::fill serves
};

// The voice's tables from the cache (built on a miss), its pitch and volume points and its envelope.
Result<SynthVoice, RenderError> prepare_synth_voice(const Track& track, const VoiceNote& in, TableCache& cache) {
  const Sound& sound = in.sound;
  SynthVoice v;
  v.sound = &sound;
  v.arpeggio = &in.arpeggio;
  auto tables = partial_tables(track, in.note.sound, sound, cache);
  if (!tables) return tables.error();
  v.tables = tables.value();
  if (sound.vibrato.depth > 0) {
    auto t = lfo_table(track, sound.vibrato, cache);
    if (!t) return t.error();
    v.vibrato_table = t.value();
  }
  if (sound.tremolo.depth > 0) {
    auto t = lfo_table(track, sound.tremolo, cache);
    if (!t) return t.error();
    v.tremolo_table = t.value();
  }

  v.pitch_points = curve_points_from_segments(in.note.segments, in.note.final_segment);
  if (v.pitch_points.empty()) v.pitch_points.push_back({0.0f, 0.0f, EASE});
  for (CurvePoint& p : v.pitch_points) p.y = in.root * degree_ratio(in.tuning, in.note.pitch + in.detune + p.y);
  v.volume_points = scale_volume_curve(in.note, in.jitter);

  Envelope& env = v.env;
  env.length = note_length_frames(in.tempo, in.note);
  env.attack = seconds_to_frames(sound.attack.seconds);
  env.decay = seconds_to_frames(sound.decay.seconds);
  env.release = seconds_to_frames(sound.release.seconds);
  env.attack_easing = sound.attack.easing;
  env.decay_easing = sound.decay.easing;
  env.release_easing = sound.release.easing;
  env.sustain = sound.sustain;

  v.use_tremolo = sound.tremolo.depth > 0;
  v.use_vibrato = sound.vibrato.depth > 0;
  v.use_slide = sound.slide_time > 0;
  v.use_arpeggio = !in.arpeggio.offsets.empty() && in.arpeggio.rate > 0;
  v.use_noise = sound.noise > 0;
  v.use_distortion = sound.distortion > 0;
  v.tremolo_step = sound.tremolo.rate * TAU;
  v.tremolo_depth = sound.tremolo.depth;
  v.vibrato_step = sound.vibrato.rate * TAU;
  v.vibrato_depth = sound.vibrato.depth;
  v.noise = sound.noise;
  v.drive = sound.distortion + 1.0f;
  v.volume = sound.volume;
  v.slide_amount = sound.slide_amount;
  v.slide_time = sound.slide_time;
  v.steps = sound.steps;
  v.length_f = static_cast<float>(env.length);
  v.partial_count = std::min(v.tables->size(), sound.partials.size());
  v.flat_pitch = v.pitch_points.size() == 1;
  v.flat_volume = v.volume_points.size() == 1;
  v.steady_pitch = v.flat_pitch && !(v.use_tremolo || v.use_vibrato || v.use_slide || v.use_arpeggio);
  v.steady_step = v.pitch_points[0].y * TAU / static_cast<float>(SAMPLE_RATE);
  v.steady_begin = env.attack;
  if (env.decay != 0) v.steady_end = env.decay > env.length ? 0 : env.length - env.decay + 1;
  if (env.release != 0) v.steady_end = std::min(v.steady_end, env.length);
  v.needs_position = !(env.length == 0 || (v.flat_pitch && v.flat_volume));
  return v;
}

// The state a voice carries from frame to frame: the oscillator phase and the noise generator.
struct VoiceState {
  float phase = 0.0f;
  uint32_t noise_state = 0x12345678u;
  float last_change = 0.0f, last_factor = 1.0f;  // the last pitch change (in octaves) taken to exp2, and its exp2
};

// Per-block scratch: the frame times and positions of the block and the quantities made from them.
struct VoiceBlock {
  float phases[BLOCK], envelope[BLOCK], tremolo_gain[BLOCK], noise_value[BLOCK], levels[BLOCK], sums[BLOCK];
  float times[BLOCK], positions[BLOCK], scratch[BLOCK], lfo[BLOCK], factor[BLOCK];
};

// The times in seconds of frames n0.. of a voice into b.times, for the modulation made block by block (a note's
// frames stay below MAX_LAYER_FRAMES, far below 2^52). Most voices take their modulation made before for their
// sound and need no times.
[[gnu::always_inline]] inline void frame_times(VoiceBlock& b, uint64_t n0, size_t count) {
  frame_ratios(n0, count, static_cast<float>(SAMPLE_RATE), b.times);
}

// The factor on the pitch of each frame of the block into b.factor, for a voice with a slide, vibrato or
// arpeggio: its change in semitones c (lfo) taken to 2^(c / 12). exp2 of ±0 is 1 and the pitch times 1 the pitch
// itself, so no frame needs a test. Without a vibrato a change the frame before had is not taken to exp2 again
// (an arpeggio holds each offset for many frames, a slide ends in a run of zeros); a vibrato changes every frame.
[[gnu::always_inline]] inline void pitch_factors(const SynthVoice& v, VoiceState& state, VoiceBlock& b,
                                                 size_t count) {
  float* const lfo = b.lfo;
  if (v.use_vibrato) {
    if (v.vibrato_table->pairs.empty()) {
      std::fill_n(lfo, count, 0.0f);
    } else {
      read_wave_block(*v.vibrato_table, v.vibrato_step, b.times, lfo, count);
    }
    for (size_t i = 0; i < count; ++i) lfo[i] = v.vibrato_depth * lfo[i];
  } else {
    std::fill_n(lfo, count, 0.0f);
  }
  // Once the slide is over (t / slide_time >= 1 from the block's first frame on) it adds ±0, which changes
  // nothing: c stays 0 or stays the vibrato's value.
  if (v.use_slide && !(std::isfinite(v.slide_amount) && b.times[0] >= v.slide_time)) {
    // The slide comes first: 0 + s is s, and then the vibrato is added to it as frame by frame.
    if (v.use_vibrato) {
      for (size_t i = 0; i < count; ++i) {
        lfo[i] = v.slide_amount * std::max(0.0f, 1.0f - b.times[i] / v.slide_time) + lfo[i];
      }
    } else {
      for (size_t i = 0; i < count; ++i) lfo[i] = v.slide_amount * std::max(0.0f, 1.0f - b.times[i] / v.slide_time);
    }
  }
  if (v.use_arpeggio) {
    const std::vector<float>& offsets = v.arpeggio->offsets;
    for (size_t i = 0; i < count; ++i) {
      const uint64_t step = saturating_cast<uint64_t>(v.arpeggio->rate * b.times[i]);
      lfo[i] += offsets[step % offsets.size()];
    }
  }
  for (size_t i = 0; i < count; ++i) lfo[i] = lfo[i] / 12.0f;
  float* const factor = b.factor;
  if (v.use_vibrato) {
    exp2_block(lfo, factor, count);
  } else {
    float last_change = state.last_change, last_factor = state.last_factor;
    for (size_t i = 0; i < count; ++i) {
      if (!(lfo[i] == last_change)) {
        last_change = lfo[i];
        last_factor = std::exp2(lfo[i]);
      }
      factor[i] = last_factor;
    }
    state.last_change = last_change;
    state.last_factor = last_factor;
  }
}

// The phase of each frame n0.. of the block into b.phases: the pitch (scratch) of each frame times its factor
// (made before for the sound, or made here), then the phase steps summed frame after frame.
[[gnu::always_inline]] inline void voice_phases(const SynthVoice& v, VoiceState& state, VoiceBlock& b, uint64_t n0,
                                                size_t count) {
  float* const phases = b.phases;
  float* const scratch = b.scratch;
  if (v.steady_pitch) {
    steady_phase_sums(state.phase, v.steady_step, phases, count);
    return;
  }
  const float* factor = nullptr;
  if (v.use_slide || v.use_vibrato || v.use_arpeggio) {
    factor = b.factor;
    if (v.pitch_factors && n0 + count <= v.pitch_factors->size()) {
      factor = v.pitch_factors->data() + n0;
    } else {
      frame_times(b, n0, count);
      pitch_factors(v, state, b, count);
    }
  }
  constexpr float rate = static_cast<float>(SAMPLE_RATE);
  if (v.flat_pitch && factor) {
    // The steps below in one loop, with the one pitch.
    const float pitch = v.pitch_points[0].y;
    for (size_t i = 0; i < count; ++i) scratch[i] = pitch * factor[i] * TAU / rate;
  } else {
    if (v.flat_pitch) {
      std::fill_n(scratch, count, v.pitch_points[0].y);
    } else {
      for (size_t i = 0; i < count; ++i) scratch[i] = curve_value_at(v.pitch_points, b.positions[i]);
    }
    if (factor) {
      for (size_t i = 0; i < count; ++i) scratch[i] = scratch[i] * factor[i];
    }
    for (size_t i = 0; i < count; ++i) scratch[i] = scratch[i] * TAU / rate;
  }
  for (size_t i = 0; i < count; ++i) {
    phases[i] = state.phase;
    state.phase = state.phase + scratch[i];
  }
}

// The tremolo's gain of each frame of the block into b.tremolo_gain, for a tremolo on a wave with points.
[[gnu::always_inline]] inline void tremolo_gains(const SynthVoice& v, VoiceBlock& b, size_t count) {
  read_wave_block(*v.tremolo_table, v.tremolo_step, b.times, b.lfo, count);
  for (size_t i = 0; i < count; ++i) b.tremolo_gain[i] = 1.0f - v.tremolo_depth * (0.5f + 0.5f * b.lfo[i]);
}

// The voice before its volume curve, frames n0.. of the block, into `sums`: envelope, tremolo, noise, the
// partials at their phases, distortion, in the order tremolo · (envelope · x) · volume. Values the same for the
// whole block (a steady envelope, no noise) are taken as they are rather than from an array of copies.
[[gnu::always_inline]] inline void make_voice_block(const SynthVoice& v, VoiceState& state, VoiceBlock& b,
                                                    uint64_t n0, size_t count, float* sums) {
  const bool steady = n0 >= v.steady_begin && n0 + count <= v.steady_end;  // every frame's envelope is `sustain`
  if (!steady && v.exact_in_double) {
    v.env.fill(n0, count, b.envelope);
  } else if (!steady) {
    for (size_t i = 0; i < count; ++i) b.envelope[i] = v.env.at_any(n0 + i);
  }

  // Without a tremolo the gain is 1, and 1 · y is y (every y here comes out of arithmetic, so none is a signalling
  // NaN): no gain is applied at all.
  const float* tremolo = nullptr;
  if (v.use_tremolo && !v.tremolo_table->pairs.empty()) {
    tremolo = b.tremolo_gain;
    if (v.tremolo_gains && n0 + count <= v.tremolo_gains->size()) {
      tremolo = v.tremolo_gains->data() + n0;
    } else {
      frame_times(b, n0, count);
      tremolo_gains(v, b, count);
    }
  } else if (v.use_tremolo) {
    std::fill_n(b.tremolo_gain, count, 1.0f - v.tremolo_depth * 0.5f);
    tremolo = b.tremolo_gain;
  }

  if (v.use_noise) {
    for (size_t i = 0; i < count; ++i) b.noise_value[i] = lcg_noise(state.noise_state);
  }

  voice_phases(v, state, b, n0, count);

  std::fill_n(sums, count, 0.0f);
  for (size_t k = 0; k < v.partial_count; ++k) {
    const float multiplier = v.sound->partials[k].multiplier;
    const float weight = v.sound->partials[k].weight;
    const WaveReader& table = (*v.tables)[k];
    if (v.steps != 0) {
      // The stepped phase is read as it is (1 · x is x).
      const float s = static_cast<float>(v.steps);
      for (size_t i = 0; i < count; ++i) b.scratch[i] = std::floor(multiplier * b.phases[i] / TAU * s) / s * TAU;
      add_wave_block(table, 1.0f, weight, b.scratch, sums, count);
    } else {
      add_wave_block(table, multiplier, weight, b.phases, sums, count);
    }
  }

  if (v.use_noise) {
    for (size_t i = 0; i < count; ++i) sums[i] = v.noise * b.noise_value[i] + sums[i];
  } else {
    // The noise value is 0 without noise: the same product for every frame.
    const float silent = v.noise * 0.0f;
    for (size_t i = 0; i < count; ++i) sums[i] = silent + sums[i];
  }
  if (v.use_distortion) {
    size_t i = 0;
    for (; i + 4 <= count; i += 4) {
      Float4 x;
      std::memcpy(&x, sums + i, sizeof x);
      x = distortion_tanh(x * v.drive);
      std::memcpy(sums + i, &x, sizeof x);
    }
    for (; i < count; ++i) sums[i] = distortion_tanh(Float4{sums[i] * v.drive, 0.0f, 0.0f, 0.0f})[0];
  }
  const float sustain = v.env.sustain;
  if (tremolo && steady) {
    for (size_t i = 0; i < count; ++i) sums[i] = tremolo[i] * (sustain * sums[i]) * v.volume;
  } else if (tremolo) {
    for (size_t i = 0; i < count; ++i) sums[i] = tremolo[i] * (b.envelope[i] * sums[i]) * v.volume;
  } else if (steady) {
    for (size_t i = 0; i < count; ++i) sums[i] = (sustain * sums[i]) * v.volume;
  } else {
    for (size_t i = 0; i < count; ++i) sums[i] = (b.envelope[i] * sums[i]) * v.volume;
  }
}

// Adds a block of the voice at `frames_out`: each value times the volume curve's level and 0.5, then times each
// pan gain, in the order tremolo · (envelope · x) · volume · level · 0.5.
[[gnu::always_inline]] inline void mix_voice_block(const SynthVoice& v, float gain_left, float gain_right,
                                                   VoiceBlock& b, const float* voice, float* frames_out,
                                                   size_t count) {
  // A flat volume curve's one level serves every frame as it is.
  if (!v.flat_volume) volume_levels(v.volume_points, b.positions, b.levels, count);
  const float flat_level = v.volume_points[0].y;
  // Four frames (eight interleaved samples) at a time, each value made and added as one by one.
  using Float8 = float __attribute__((vector_size(32)));
  const Float8 gains = {gain_left, gain_right, gain_left, gain_right, gain_left, gain_right, gain_left, gain_right};
  auto mix = [&](auto level_at) {
    size_t i = 0;
    for (; i + 4 <= count; i += 4) {
      Float4 values;
      std::memcpy(&values, voice + i, sizeof values);
      const Float4 levels = {level_at(i), level_at(i + 1), level_at(i + 2), level_at(i + 3)};
      values = values * levels * 0.5f;
      Float8 frames;
      std::memcpy(&frames, frames_out + 2 * i, sizeof frames);
      frames += gains * __builtin_shufflevector(values, values, 0, 0, 1, 1, 2, 2, 3, 3);
      std::memcpy(frames_out + 2 * i, &frames, sizeof frames);
    }
    for (; i < count; ++i) {
      const float value = voice[i] * level_at(i) * 0.5f;
      frames_out[2 * i] += gain_left * value;
      frames_out[2 * i + 1] += gain_right * value;
    }
  };
  if (v.flat_volume) {
    mix([flat_level](size_t) { return flat_level; });
  } else {
    mix([&b](size_t i) { return b.levels[i]; });
  }
}

// The envelope positions of frames n0.. of a voice.
[[gnu::always_inline]] inline void block_positions(const SynthVoice& v, VoiceBlock& b, uint64_t n0, size_t count) {
  // A note's frames stay below MAX_LAYER_FRAMES, far below 2^52.
  if (v.needs_position) {
    frame_ratios(n0, count, v.length_f, b.positions);
  } else if (!v.flat_pitch || !v.flat_volume) {
    std::fill_n(b.positions, count, 0.0f);
  }
}

// Makes a whole voice, before its volume curve, into `out` (its frame count long), to be kept for reuse.
// Built twice, for AVX2 and for any x86-64: its loops over a block run wider with AVX2, by the same operations on
// each value (and no fused multiply-add), so both give the same bits.
[[gnu::target_clones("avx2", "default")]] void make_whole_voice(const SynthVoice& v, uint64_t count, float* out) {
  VoiceState state;
  VoiceBlock b;
  for (uint64_t n0 = 0; n0 < count; n0 += BLOCK) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(BLOCK, count - n0));
    block_positions(v, b, n0, n);
    make_voice_block(v, state, b, n0, n, out + n0);
  }
}

// The pitch factors (into `factors`) or the tremolo gains (into `gains`) of a voice's first `count` frames,
// block by block as make_whole_voice makes them.
[[gnu::target_clones("avx2", "default")]] void make_modulation(const SynthVoice& v, uint64_t count, float* factors,
                                                               float* gains) {
  VoiceState state;
  VoiceBlock b;
  for (uint64_t n0 = 0; n0 < count; n0 += BLOCK) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(BLOCK, count - n0));
    frame_times(b, n0, n);
    if (factors) {
      pitch_factors(v, state, b, n);
      std::copy_n(b.factor, n, factors + n0);
    } else {
      tremolo_gains(v, b, n);
      std::copy_n(b.tremolo_gain, n, gains + n0);
    }
  }
}

}  // namespace

// A note's voice between its windows: what it is made of and how far it has got.
struct VoiceStream {
  float gain_left = 0.0f, gain_right = 0.0f;
  std::optional<SamplerVoice> sampler;  // set for a sampler voice, else the synth voice below
  std::optional<Sound> bare;            // the sound of a bare wave name, which the synth voice points into
  Arpeggio arpeggio;                    // the arpeggio the synth voice plays, which it points to
  SynthVoice synth;
  VoiceState state;
  // The voice kept for the notes of its key in the layer's table cache (made whole on the first window of the
  // first of two or more), or none: made here window by window.
  KeptVoice* shared = nullptr;
  TableCache* tables = nullptr;  // the cache `shared` is in
  uint64_t frames = 0;           // the voice's frames
  bool chosen = false;           // whether `kept` has been chosen
  const float* kept = nullptr;   // the frames of `shared`, or null
  uint64_t done = 0;             // frames of the synth voice made so far
};

void VoiceStreamDelete::operator()(VoiceStream* stream) const { delete stream; }

namespace {

// On a voice's first window: its frames from the layer's kept voice of its key, made whole here for the first of
// two or more notes, within the layer's bound; a voice no other note shares is made window by window instead,
// which gives the same frames without holding them all.
void choose_kept(VoiceStream& s) {
  s.chosen = true;
  KeptVoice& k = *s.shared;
  if (!k.frames) {
    if (k.uses < 2 || s.tables->voice_frames + s.frames > MAX_KEPT_LAYER_FRAMES) return;
    k.frames.reset(new float[static_cast<size_t>(s.frames)]);
    make_whole_voice(s.synth, s.frames, k.frames.get());
    s.tables->voice_frames += s.frames;
  }
  s.kept = k.frames.get();
}

// Adds the synth voice's frames [from, to) (counted from its start, `from` where the last window ended) at
// `frames_out`. Values are made a block at a time into local arrays and only then added into the layer: stores
// into the layer could alias every float of the sound, stores into locals cannot. Each quantity has its own loop
// over the block, so that the loops without a frame-to-frame dependence run several frames at a time; only the
// phase sum runs frame after frame. Every value is computed by the same operations in the same order as frame by
// frame, so the sound does not depend on where blocks or windows begin. A note made before in this layer with
// the same key gives the same voice: it is reused, and only its volume curve is applied anew.
// Built twice, for AVX2 and for any x86-64 (see make_whole_voice).
[[gnu::target_clones("avx2", "default")]] void add_synth_frames(VoiceStream& s, uint64_t from, uint64_t to,
                                                                float* frames_out) {
  const SynthVoice& v = s.synth;
  if (s.shared && !s.chosen) choose_kept(s);
  VoiceBlock b;
  for (uint64_t n0 = from; n0 < to; n0 += BLOCK) {
    const size_t count = static_cast<size_t>(std::min<uint64_t>(BLOCK, to - n0));
    block_positions(v, b, n0, count);
    const float* voice = b.sums;
    if (s.kept) {
      voice = s.kept + n0;
    } else {
      make_voice_block(v, s.state, b, n0, count, b.sums);
    }
    mix_voice_block(v, s.gain_left, s.gain_right, b, voice, frames_out + 2 * (n0 - from), count);
  }
  s.done = to;
}

// The pitch factors (`pitch`) or the tremolo gains of at least `frames` frames of voice `v`, shared by the notes
// with the same `key` (what they depend on: the sound, and for the pitch the arpeggio), or null where they would
// pass the layer's bounds. A note longer than those made before makes them anew, at least twice as long.
std::shared_ptr<const std::vector<float>> shared_modulation(const std::string& key, const SynthVoice& v,
                                                            uint64_t frames, bool pitch, TableCache& cache) {
  if (frames > MAX_KEPT_VOICE_FRAMES) return nullptr;
  const auto found = cache.modulations.find(key);
  uint64_t size = frames;
  if (found != cache.modulations.end()) {
    if (found->second->size() >= frames) return found->second;
    size = std::min<uint64_t>(std::max<uint64_t>(frames, 2 * found->second->size()), MAX_KEPT_VOICE_FRAMES);
  }
  if (cache.modulation_frames + size > MAX_KEPT_LAYER_FRAMES) return nullptr;
  cache.modulation_frames += size;
  auto made = std::make_shared<std::vector<float>>(static_cast<size_t>(size));
  make_modulation(v, size, pitch ? made->data() : nullptr, pitch ? nullptr : made->data());
  cache.modulations[key] = made;
  return made;
}

// The eased levels of the envelope stages of `sound` (whose every note has the stages of `env`), made for its first
// note, or none where the layer would hold more of them than its bound on kept voices.
const EnvelopeLevels* envelope_levels(const std::string& sound, const Envelope& env, TableCache& cache) {
  if (env.attack == 0 && env.decay == 0 && env.release == 0) return nullptr;
  if (auto it = cache.envelopes.find(sound); it != cache.envelopes.end()) return it->second.get();
  if (env.attack > MAX_KEPT_VOICE_FRAMES || env.decay > MAX_KEPT_VOICE_FRAMES ||
      env.release > MAX_KEPT_VOICE_FRAMES) {
    return nullptr;
  }
  const uint64_t frames = env.attack + env.decay + env.release + 2;
  if (cache.envelope_frames + frames > MAX_KEPT_LAYER_FRAMES) return nullptr;
  cache.envelope_frames += frames;
  auto made = std::make_shared<const EnvelopeLevels>(make_envelope_levels(env));
  const EnvelopeLevels* levels = made.get();
  cache.envelopes.emplace(sound, std::move(made));
  return levels;
}

// The synth voice of a note made ready to be written window by window; a voice to keep for reuse is made whole
// here (or found made).
std::optional<RenderError> prepare_synth_stream(const Track& track, const VoiceNote& in, float gain_left,
                                                float gain_right, std::optional<uint64_t> loop_frames,
                                                TableCache& cache, uint64_t& layer_frames,
                                                std::vector<PreparedVoice>& voices) {
  std::unique_ptr<VoiceStream, VoiceStreamDelete> stream(new VoiceStream);
  VoiceStream& s = *stream;
  s.gain_left = gain_left;
  s.gain_right = gain_right;
  const Sound* sound = &in.sound;
  if (!track.sounds.contains(in.note.sound)) {
    s.bare = in.sound;  // the caller's copy lives only as long as the call
    sound = &*s.bare;
  }
  s.arpeggio = in.arpeggio;
  const VoiceNote own{in.note, *sound, s.arpeggio, in.tuning, in.root, in.tempo, in.detune, in.jitter, in.start_frame};
  Result<SynthVoice, RenderError> prepared = prepare_synth_voice(track, own, cache);
  if (!prepared) return prepared.error();
  s.synth = std::move(prepared.value());
  SynthVoice& v = s.synth;
  const Result<FrameSpan, RenderError> span =
      writable_span(layer_frames, in.start_frame, saturating_add(v.env.length, v.env.release), loop_frames);
  if (!span) return span.error();
  if (span->count == 0) return std::nullopt;
  constexpr uint64_t exact_limit = uint64_t{1} << 52;
  v.exact_in_double = v.env.length < exact_limit && v.env.attack < exact_limit && v.env.decay < exact_limit &&
                      v.env.release < exact_limit && span->count < exact_limit;

  if (v.exact_in_double) v.env.levels = envelope_levels(in.note.sound, v.env, cache);
  if (!v.steady_pitch && (v.use_slide || v.use_vibrato || v.use_arpeggio)) {
    std::string key = "pitch ";
    key += in.note.sound;
    key += '\0';
    key.append(reinterpret_cast<const char*>(&v.arpeggio->rate), sizeof(float));
    key.append(reinterpret_cast<const char*>(v.arpeggio->offsets.data()), v.arpeggio->offsets.size() * sizeof(float));
    v.pitch_factors = shared_modulation(key, v, span->count, true, cache);
  }
  if (v.use_tremolo && !v.tremolo_table->pairs.empty()) {
    v.tremolo_gains = shared_modulation("tremolo " + in.note.sound, v, span->count, false, cache);
  }

  if (span->count <= MAX_KEPT_VOICE_FRAMES) {
    KeptVoice& kept = cache.voices[voice_key(in.note.sound, *v.arpeggio, v.pitch_points, v.env.length, span->count)];
    kept.uses += 1;
    s.shared = &kept;
    s.tables = &cache;
    s.frames = span->count;
  }
  voices.push_back(PreparedVoice{span->start, span->count, std::move(stream)});
  return std::nullopt;
}

}  // namespace

// Adds `amount` to `total`; the error once the sum would pass `limit` (the charge stays).
std::optional<RenderError> RenderBudget::charge(std::atomic<uint64_t>& total, uint64_t amount, uint64_t limit,
                                                const char* passed) {
  const uint64_t before = total.fetch_add(amount, std::memory_order_relaxed);
  if (amount > limit || before > limit - amount) return RenderError{RenderErrorKind::TrackTooLarge, "", passed};
  return std::nullopt;
}

std::optional<RenderError> RenderBudget::charge_frames(uint64_t frames) {
  return charge(frames_, frames, MAX_TRACK_FRAMES, "its layers would last over 30 minutes together");
}

std::optional<RenderError> RenderBudget::charge_note_frames(uint64_t frames) {
  return charge(note_frames_, frames, MAX_TRACK_NOTE_FRAMES, "its notes would sound for over 2 hours together");
}

std::optional<RenderError> RenderBudget::charge_effect_frames(uint64_t frames) {
  return charge(effect_frames_, frames, MAX_TRACK_EFFECT_FRAMES, "its effects would run over 160 minutes together");
}

std::optional<RenderError> RenderBudget::charge_sample_bytes(uint64_t bytes) {
  return charge(sample_bytes_, bytes, MAX_TRACK_SAMPLE_BYTES, "its samples would take over 256 MB");
}

std::optional<RenderError> RenderBudget::charge_partial_frames(uint64_t frames) {
  return charge(partial_frames_, frames, MAX_TRACK_PARTIAL_FRAMES, "its notes' partials would sound for over 4 hours together");
}

std::optional<RenderError> RenderBudget::charge_wave_tables(uint64_t tables) {
  return charge(wave_tables_, tables, MAX_TRACK_WAVE_TABLES, "its layers would build over 16384 wave tables");
}

std::optional<RenderError> RenderBudget::charge_voice() {
  if (voices_.fetch_add(1, std::memory_order_relaxed) >= MAX_TRACK_VOICES) {
    return RenderError{RenderErrorKind::TrackTooLarge, "", "it would play over 65536 notes"};
  }
  return std::nullopt;
}

RenderBudgetScope::RenderBudgetScope(RenderBudget& budget) : previous_(thread_budget) { thread_budget = &budget; }

RenderBudgetScope::~RenderBudgetScope() { thread_budget = previous_; }

RenderBudget* current_render_budget() { return thread_budget; }

std::string describe(const RenderError& error) {
  switch (error.kind) {
    case RenderErrorKind::SoundNotFound: return "sound '" + error.name + "' not found";
    case RenderErrorKind::WaveNotFound: return "wave '" + error.name + "' not found";
    case RenderErrorKind::SampleUnreadable: return "sample '" + error.name + "' unreadable: " + error.cause;
    case RenderErrorKind::MotifNotFound: return "motif '" + error.name + "' not found";
    case RenderErrorKind::VoiceUnsupported: return "singing voices are not supported";
    case RenderErrorKind::LayerTooLong: return "layer '" + error.name + "' would last over 10 minutes";
    case RenderErrorKind::WorkerFailed: return "layer '" + error.name + "' failed: " + error.cause;
    case RenderErrorKind::TrackTooLarge:
      return error.name.empty() ? "track too large: " + error.cause
                                : "track too large at layer '" + error.name + "': " + error.cause;
  }
  return "render failed";
}

[[gnu::target_clones("avx2", "default")]] void steady_phase_sums(float& phase, float step, float* phases,
                                                                 size_t count) {
  // Positive floats in [2^e, 2^(e+1)] are the multiples of u = 2^(e-23) there, and their bit patterns run evenly
  // with them. A sum p + step of such a p that stays below 2^(e+1) rounds to p plus step rounded to a multiple of
  // u, the same d for every p, unless step lies exactly halfway between two multiples (then rounding to even
  // depends on p). So while the sums stay in the phase's binade, the phases are bits(phase) + i·(d/u).
  constexpr size_t most = size_t{1} << 24;
  if (std::isfinite(phase) && phase >= 0x1p-100f && phase < 0x1p100f && step > 0.0f && count < most) {
    int exponent = 0;
    std::frexp(phase, &exponent);  // phase in [2^(exponent-1), 2^exponent)
    const double top = std::ldexp(1.0, exponent);
    const double unit = std::ldexp(1.0, exponent - 24);
    const float d = (phase + step) - phase;  // exact: both lie in [2^(exponent-1), 2^exponent]
    const double in_units = static_cast<double>(step) / unit;
    const bool halfway = in_units - std::floor(in_units) == 0.5;
    if (!halfway && static_cast<double>(phase) + static_cast<double>(count) * d + unit < top) {
      const int32_t first = std::bit_cast<int32_t>(phase);
      const int32_t units = static_cast<int32_t>(static_cast<double>(d) / unit);
      for (size_t i = 0; i < count; ++i) {
        phases[i] = std::bit_cast<float>(first + static_cast<int32_t>(i) * units);
      }
      phase = std::bit_cast<float>(first + static_cast<int32_t>(count) * units);
      return;
    }
  }
  for (size_t i = 0; i < count; ++i) {
    phases[i] = phase;
    phase = phase + step;
  }
}

float saw_wave(float x) { return 2.0f * phase_fraction(x) - 1.0f; }

float sine_wave(float x) { return std::sin(x); }

float triangle_wave(float x) {
  const float f = phase_fraction(x);
  if (f < 0.25f) return 4.0f * f;
  if (f < 0.75f) return 2.0f - 4.0f * f;
  return 4.0f * f - 4.0f;
}

float square_wave(float x) { return phase_fraction(x) < 0.5f ? 1.0f : -1.0f; }

float soft_square_wave(float x) {
  const float s = std::sin(x);
  return 1.5f * s / (2.0f * std::fabs(s) + 1.0f);
}

float hill_wave(float x) { return 2.0f * std::fabs(std::sin(x / 2.0f)) - 1.0f; }

const Sound* sound_for_note(const std::map<std::string, Sound>& sounds, const std::string& name,
                            std::optional<Sound>& bare) {
  if (auto it = sounds.find(name); it != sounds.end()) return &it->second;
  bare = wave_shape_from_name(name);
  return bare ? &*bare : nullptr;
}

std::optional<Sound> wave_shape_from_name(std::string_view name) {
  if (!is_built_in_wave(name)) return std::nullopt;
  Sound sound;
  sound.partials.push_back(Partial{std::string(name), 1.0f, 1.0f, 0.0f});
  sound.attack = {0.004f, EASE_LINEAR};
  sound.decay = {0.04f, EASE};
  sound.release = {0.0f, EASE};
  sound.sustain = 1.0f;
  sound.volume = 0.4f;
  return sound;
}

Result<bool, RenderError> find_sound(const std::map<std::string, Sound>& sounds, const std::string& name) {
  if (auto it = sounds.find(name); it != sounds.end()) return !it->second.voice.text.empty();
  if (is_built_in_wave(name)) return false;
  return RenderError{RenderErrorKind::SoundNotFound, name, ""};
}

Result<WaveTable, RenderError> build_wave_table(const std::map<std::string, Wave>& waves, std::string_view name) {
  if (auto it = waves.find(std::string(name)); it != waves.end()) {
    const std::vector<CurvePoint>& pts = it->second.points;
    if (pts.empty()) return WaveTable{};
    if (pts.size() == 1) return WaveTable(WAVE_TABLE_SIZE, pts[0].y);
    WaveTable table(WAVE_TABLE_SIZE);
    // The stretch holding u is the first a with x[a] <= u < x[a + 1]. With the vertices in non-decreasing x (as the
    // parser keeps them) that is the one just before the first vertex past u, found by a binary search, so a wave
    // of a million vertices costs no more than a few; vertices out of order are scanned from the start.
    const auto by_x = [](const CurvePoint& a, const CurvePoint& b) { return a.x < b.x; };
    const bool sorted = std::none_of(pts.begin(), pts.end(), [](const CurvePoint& p) { return std::isnan(p.x); }) &&
                        std::is_sorted(pts.begin(), pts.end(), by_x);
    for (size_t k = 0; k < WAVE_TABLE_SIZE; ++k) {
      const float u = static_cast<float>(k) / static_cast<float>(WAVE_TABLE_SIZE);
      bool found = false;
      size_t a = 0, end = pts.size();
      if (sorted) {
        const auto past =
            std::upper_bound(pts.begin(), pts.end(), u, [](float v, const CurvePoint& p) { return v < p.x; });
        a = past == pts.begin() ? pts.size() : static_cast<size_t>(past - pts.begin()) - 1;
        end = std::min(pts.size(), a + 2);
      }
      for (; a + 1 < end; ++a) {
        if (pts[a].x <= u && u < pts[a + 1].x) {
          const float width = pts[a + 1].x - pts[a].x;
          const float g = width > 0 ? (u - pts[a].x) / width : 1.0f;
          table[k] = pts[a].y + (pts[a + 1].y - pts[a].y) * ease(pts[a].easing, g);
          found = true;
          break;
        }
      }
      if (!found) {
        // Wrap from the last vertex round to the first one a period later.
        const CurvePoint& first = pts.front();
        const CurvePoint& last = pts.back();
        const float width = first.x + 1.0f - last.x;
        const float pos = (u < first.x ? u + 1.0f : u) - last.x;
        const float g = width > 0 ? pos / width : 1.0f;
        table[k] = last.y + (first.y - last.y) * ease(last.easing, g);
      }
    }
    return table;
  }
  if (is_built_in_wave(name)) {
    WaveTable table(WAVE_TABLE_SIZE);
    for (size_t k = 0; k < WAVE_TABLE_SIZE; ++k) {
      table[k] = oscillator(name, static_cast<float>(k) * TAU / static_cast<float>(WAVE_TABLE_SIZE));
    }
    return table;
  }
  return RenderError{RenderErrorKind::WaveNotFound, std::string(name), ""};
}

WaveTable build_pulse_table(float duty) {
  WaveTable table(WAVE_TABLE_SIZE);
  for (size_t k = 0; k < WAVE_TABLE_SIZE; ++k) {
    table[k] = static_cast<float>(k) / static_cast<float>(WAVE_TABLE_SIZE) < duty ? 1.0f : -1.0f;
  }
  return table;
}

std::vector<CurvePoint> scale_volume_curve(const NoteBody& note, float factor) {
  if (note.volume_curve.empty()) return {CurvePoint{0.0f, note.volume * factor, EASE_LINEAR}};
  std::vector<CurvePoint> points = note.volume_curve;
  for (CurvePoint& p : points) p.y = p.y * note.volume * factor;
  return points;
}

std::optional<RenderError> prepare_note(const Track& track, const Note& note, const Tuning& tuning, float root,
                                        const TempoMap& tempo, float gain_left, float gain_right,
                                        std::optional<uint64_t> loop_frames,
                                        const std::optional<std::string>& sample_base, SampleCache& samples,
                                        TableCache& tables, uint64_t& layer_frames,
                                        std::vector<PreparedVoice>& voices) {
  std::optional<Sound> bare;
  const Sound* sound = sound_for_note(track.sounds, note.sound, bare);
  if (!sound) return RenderError{RenderErrorKind::SoundNotFound, note.sound, ""};
  const Arpeggio& arpeggio = note.arpeggio.offsets.empty() ? sound->arpeggio : note.arpeggio;
  const NoteRandom random = note_random(note, *sound);
  const uint64_t start_frame = seconds_to_frames(beats_to_seconds(tempo, note.start));

  if (!sound->sample_zones.empty()) {
    Result<std::optional<SamplerVoice>, RenderError> sampler = prepare_sampler_voice(
        note, *sound, tuning, root, random.detune, random.jitter, sample_base, samples);
    if (!sampler) return sampler.error();
    if (sampler.value()) {
      const Result<FrameSpan, RenderError> span =
          writable_span(layer_frames, start_frame, sampler.value()->count, loop_frames);
      if (!span) return span.error();
      if (span->count > 0) {
        std::unique_ptr<VoiceStream, VoiceStreamDelete> stream(new VoiceStream);
        stream->gain_left = gain_left;
        stream->gain_right = gain_right;
        stream->sampler = std::move(sampler.value());
        voices.push_back(PreparedVoice{span->start, span->count, std::move(stream)});
      }
    }
  }
  if (!sound->partials.empty() || sound->noise != 0.0f) {
    const VoiceNote voice{note, *sound, arpeggio, tuning, root, tempo, random.detune, random.jitter, start_frame};
    return prepare_synth_stream(track, voice, gain_left, gain_right, loop_frames, tables, layer_frames, voices);
  }
  return std::nullopt;
}

void add_voice(PreparedVoice& voice, float* window, uint64_t first, uint64_t count) {
  const uint64_t begin = std::max(first, voice.start);
  const uint64_t end = std::min(saturating_add(first, count), saturating_add(voice.start, voice.count));
  if (end <= begin) return;
  float* out = window + 2 * (begin - first);
  VoiceStream& s = *voice.stream;
  if (s.sampler) {
    add_sampler_frames(*s.sampler, s.gain_left, s.gain_right, begin - voice.start, end - voice.start, out);
  } else {
    add_synth_frames(s, begin - voice.start, end - voice.start, out);
  }
}

std::optional<RenderError> render_note(const Track& track, std::vector<float>& buffer, const Note& note,
                                       const Tuning& tuning, float root, const TempoMap& tempo, float gain_left,
                                       float gain_right, std::optional<uint64_t> loop_frames,
                                       const std::optional<std::string>& sample_base, SampleCache& samples,
                                       TableCache& tables) {
  // The note's voices one after the other, each in one window over its whole span.
  uint64_t layer_frames = buffer.size() / 2;
  std::vector<PreparedVoice> voices;
  std::optional<RenderError> err = prepare_note(track, note, tuning, root, tempo, gain_left, gain_right, loop_frames,
                                                sample_base, samples, tables, layer_frames, voices);
  // A sampler voice is written even when the synth voice then fails.
  if (layer_frames > buffer.size() / 2) buffer.resize(2 * layer_frames);
  for (PreparedVoice& v : voices) add_voice(v, buffer.data() + 2 * v.start, v.start, v.count);
  return err;
}

}  // namespace corvale
