// Note synthesis: the oscillators, wave tables, tuning and tempo maths, and the sampler and synth voices.
#include "corvale/src/track/player/synth.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "corvale/src/track/player/sampler.h"
#include "corvale/src/track/song/curve.h"

namespace corvale {
namespace {

// Four lanes of floats, of 32-bit integers and of doubles: plain GCC vectors, which the compiler lowers to the
// machine's own vector instructions (SSE2 on every x86-64). Only IEEE operations that give the same result
// lane by lane as one by one are used on them, so every machine computes the same values.
using Float4 = float __attribute__((vector_size(16)));
using Int4 = int32_t __attribute__((vector_size(16)));
using Double4 = double __attribute__((vector_size(32)));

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

Result<FrameSpan, RenderError> writable_span(std::vector<float>& buffer, uint64_t start, uint64_t count,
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
  // whichever order its workers happen to run in. A looping layer's whole period was charged when its buffer was
  // reserved.
  const bool grows = buffer.size() < 2 * end;
  if (budget && grows && !loop_frames) {
    if (auto err = budget->charge_frames(end - buffer.size() / 2)) return *err;
  }
  if (budget) {
    if (auto err = budget->charge_note_frames(end - start)) return *err;
  }
  if (grows) buffer.resize(2 * end);  // value-initialised: zeros, cleared like memset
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

std::optional<RenderError> render_sampler_voice(std::vector<float>& buffer, const Note& note, const Sound& sound,
                                                const Tuning& tuning, float root, float detune, float jitter,
                                                uint64_t start_frame, float gain_left, float gain_right,
                                                std::optional<uint64_t> loop_frames,
                                                const std::optional<std::string>& sample_base, SampleCache& cache) {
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
  if (s.empty() || !(step > 0)) return std::nullopt;
  const uint64_t count = std::max<uint64_t>(1, saturating_cast<uint64_t>(static_cast<float>(s.size()) / step));
  const Result<FrameSpan, RenderError> span = writable_span(buffer, start_frame, count, loop_frames);
  if (!span) return span.error();
  const std::vector<CurvePoint> volume_points = scale_volume_curve(note, jitter);
  const size_t last = s.size() - 1;
  for (uint64_t i = 0; i < span->count; ++i) {
    const float q = static_cast<float>(i) * step;
    const size_t j = std::min<size_t>(saturating_cast<size_t>(q), last);
    const float a = s[j];
    const float b = j + 1 < s.size() ? s[j + 1] : a;
    const float u = static_cast<float>(i) / static_cast<float>(count);
    const float value = (a + (b - a) * (q - static_cast<float>(j))) * curve_value_at(volume_points, u) * sound.volume;
    float* frame = &buffer[2 * (span->start + i)];
    frame[0] += gain_left * value;
    frame[1] += gain_right * value;
  }
  return std::nullopt;
}

// The whole length of a note in frames, from the tempo map; 0 when the span is negative or not finite.
uint64_t note_length_frames(const TempoMap& tempo, const Note& note) {
  const float end_beat = note.start + note_length(note);
  const float seconds = beats_to_seconds(tempo, end_beat) - beats_to_seconds(tempo, note.start);
  if (!std::isfinite(seconds) || seconds <= 0) return 0;
  // Rounded to whole nanoseconds first, then taken to frames in double precision.
  const double exact = static_cast<double>(seconds);
  double whole = std::floor(exact);
  double nanos = std::round((exact - whole) * 1e9);
  if (nanos >= 1e9) whole += 1, nanos = 0;
  return saturating_cast<uint64_t>((whole + nanos / 1e9) * static_cast<double>(SAMPLE_RATE));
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

// sin x for x in [0, π/2] by its Taylor series in double, within 1e-9 (the first term left out, x^15/15!, is
// below 7e-10 there).
double sine_quadrant(double x) {
  const double x2 = x * x;
  return x * (1 + x2 * (-1.0 / 6 +
                        x2 * (1.0 / 120 +
                              x2 * (-1.0 / 5040 + x2 * (1.0 / 362880 + x2 * (-1.0 / 39916800 + x2 / 6227020800.0))))));
}

// ease for the envelope, g in 0..1: the same curves as ease within a few units in the last place of a float
// (well below anything audible), without a libm call per frame and several frames at a time. Written through
// sin(πg/2) and sin(πg/4): 1 - cos(πg) = 2 sin²(πg/2) and 1 - cos(πg/2) = 2 sin²(πg/4).
// Built twice, for AVX2 (four doubles an instruction) and for any x86-64; the same operations either way.
[[gnu::target_clones("avx2", "default")]] void envelope_ease(Easing easing, float* g, size_t count) {
  constexpr double half_pi = 1.5707963267948966;
  if (easing.ease_in && easing.ease_out) {
    for (size_t b = 0; b < count; ++b) {
      const double s = sine_quadrant(half_pi * static_cast<double>(g[b]));
      g[b] = static_cast<float>(s * s);
    }
  } else if (easing.ease_in) {
    for (size_t b = 0; b < count; ++b) {
      const double s = sine_quadrant(half_pi / 2 * static_cast<double>(g[b]));
      g[b] = static_cast<float>(2 * s * s);
    }
  } else if (easing.ease_out) {
    for (size_t b = 0; b < count; ++b) g[b] = static_cast<float>(sine_quadrant(half_pi * static_cast<double>(g[b])));
  }
}

// Frame counts below 2^53 are exact in double, so a float made from the double is the float made directly.
float frames_to_float(uint64_t n) { return static_cast<float>(static_cast<double>(n)); }

// out[b] = float(first + b) / divisor, b < count, for frame numbers below 2^52. Below 2^31 the numbers go
// through 32-bit integers, whose conversion runs several at a time and rounds to the same float.
[[gnu::always_inline]] inline void frame_ratios(uint64_t first, size_t count, float divisor, float* out) {
  if (first + count < (uint64_t{1} << 31)) {
    const int32_t base = static_cast<int32_t>(first);
    for (size_t b = 0; b < count; ++b) out[b] = static_cast<float>(base + static_cast<int32_t>(b)) / divisor;
  } else {
    for (size_t b = 0; b < count; ++b) out[b] = frames_to_float(first + b) / divisor;
  }
}

using Long4 = int64_t __attribute__((vector_size(32)));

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

// curve_value_at(points, u[b]) into out[b], for at least two points and u not decreasing, with the envelope's
// easing (so within a few units in the last place): each run of frames within one stretch is eased together.
void volume_levels(const std::vector<CurvePoint>& points, const float* u, float* out, size_t count) {
  size_t k = 0;
  size_t b = 0;
  while (b < count) {
    if (u[b] <= points[0].x) {
      out[b++] = points[0].y;
      continue;
    }
    while (k + 1 < points.size() && !(u[b] < points[k + 1].x)) ++k;
    if (k + 1 == points.size()) {
      for (; b < count; ++b) out[b] = points.back().y;
      break;
    }
    const CurvePoint& p = points[k];
    const CurvePoint& q = points[k + 1];
    const float width = q.x - p.x;
    const size_t first = b;
    for (; b < count && u[b] < q.x; ++b) out[b] = width > 0 ? (u[b] - p.x) / width : 1.0f;
    envelope_ease(p.easing, out + first, b - first);
    for (size_t i = first; i < b; ++i) out[i] = p.y + (q.y - p.y) * out[i];
  }
}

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

// Frames a note makes at a time (see render_synth_voice).
constexpr size_t BLOCK = 256;

struct Envelope {
  uint64_t attack = 0, decay = 0, release = 0, length = 0;
  Easing attack_easing, decay_easing, release_easing;
  float sustain = 1;

  // The attack level a, the decay level d and the release level r of frame n, each 1 outside its stage,
  // give min(a, d · r) · sustain. A stage's level is its easing at g: the fraction of the attack made, or
  // of the decay or release still to go (the decay ends at the note's end).
  // One frame of any number, by the same steps in 64-bit frame counts.
  float at_any(uint64_t n) const {
    auto eased = [](Easing easing, float g) {
      envelope_ease(easing, &g, 1);
      return g;
    };
    const float a = n < attack ? eased(attack_easing, static_cast<float>(n) / static_cast<float>(attack)) : 1.0f;
    float d = 1.0f;
    if (decay != 0) {
      const uint64_t reach = saturating_add(n, decay);
      if (reach > length) {
        d = eased(decay_easing, std::max(0.0f, 1.0f - static_cast<float>(reach - length) / static_cast<float>(decay)));
      }
    }
    float r = 1.0f;
    if (n >= length && release != 0) {
      r = eased(release_easing, std::max(0.0f, 1.0f - static_cast<float>(n - length) / static_cast<float>(release)));
    }
    return std::min(a, d * r) * sustain;
  }

  // out[b] = at(n0 + b) for b < count <= BLOCK; every frame number involved must be below 2^52.
  void fill(uint64_t n0, size_t count, float* out) const {
    float a[BLOCK], d[BLOCK], r[BLOCK];
    std::fill_n(a, count, 1.0f);
    if (n0 < attack) {
      const size_t k = static_cast<size_t>(std::min<uint64_t>(count, attack - n0));
      const float whole = frames_to_float(attack);
      frame_ratios(n0, k, whole, a);
      envelope_ease(attack_easing, a, k);
    }
    std::fill_n(d, count, 1.0f);
    if (decay != 0) {
      // The frames with n + decay > length.
      const uint64_t first = decay > length ? 0 : length - decay + 1;
      const size_t from = static_cast<size_t>(std::min<uint64_t>(count, first > n0 ? first - n0 : 0));
      const float whole = frames_to_float(decay);
      frame_ratios(n0 + from + decay - length, count - from, whole, d + from);
      for (size_t b = from; b < count; ++b) {
        const float g = 1.0f - d[b];
        d[b] = 0.0f < g ? g : 0.0f;
      }
      envelope_ease(decay_easing, d + from, count - from);
    }
    if (release != 0) {
      // d · r, with r = 1 (so d itself) before the note's end.
      const size_t from = static_cast<size_t>(std::min<uint64_t>(count, length > n0 ? length - n0 : 0));
      const float whole = frames_to_float(release);
      frame_ratios(n0 + from - length, count - from, whole, r + from);
      for (size_t b = from; b < count; ++b) {
        const float g = 1.0f - r[b];
        r[b] = 0.0f < g ? g : 0.0f;
      }
      envelope_ease(release_easing, r + from, count - from);
      for (size_t b = from; b < count; ++b) d[b] = d[b] * r[b];
    }
    // std::min(a, d) is d only when d < a.
    for (size_t b = 0; b < count; ++b) out[b] = (d[b] < a[b] ? d[b] : a[b]) * sustain;
  }
};

// Built twice, for AVX2 and for any x86-64: its loops over a block run wider with AVX2, by the same operations on
// each value (and no fused multiply-add), so both give the same bits.
[[gnu::target_clones("avx2", "default")]] std::optional<RenderError> render_synth_voice(
    const Track& track, std::vector<float>& buffer, const Note& note, const Sound& sound, const Arpeggio& arpeggio,
    const Tuning& tuning, float root, const TempoMap& tempo, float detune, float jitter, uint64_t start_frame,
    float gain_left, float gain_right, std::optional<uint64_t> loop_frames, TableCache& cache) {
  auto tables_result = partial_tables(track, note.sound, sound, cache);
  if (!tables_result) return tables_result.error();
  const std::vector<WaveReader>& tables = *tables_result.value();

  std::shared_ptr<const WaveReader> vibrato_table, tremolo_table;
  if (sound.vibrato.depth > 0) {
    auto t = lfo_table(track, sound.vibrato, cache);
    if (!t) return t.error();
    vibrato_table = t.value();
  }
  if (sound.tremolo.depth > 0) {
    auto t = lfo_table(track, sound.tremolo, cache);
    if (!t) return t.error();
    tremolo_table = t.value();
  }

  std::vector<CurvePoint> pitch_points = curve_points_from_segments(note.segments, note.final_segment);
  if (pitch_points.empty()) pitch_points.push_back({0.0f, 0.0f, EASE});
  for (CurvePoint& p : pitch_points) p.y = root * degree_ratio(tuning, note.pitch + detune + p.y);
  const std::vector<CurvePoint> volume_points = scale_volume_curve(note, jitter);

  Envelope env;
  env.length = note_length_frames(tempo, note);
  env.attack = seconds_to_frames(sound.attack.seconds);
  env.decay = seconds_to_frames(sound.decay.seconds);
  env.release = seconds_to_frames(sound.release.seconds);
  env.attack_easing = sound.attack.easing;
  env.decay_easing = sound.decay.easing;
  env.release_easing = sound.release.easing;
  env.sustain = sound.sustain;

  const Result<FrameSpan, RenderError> span =
      writable_span(buffer, start_frame, saturating_add(env.length, env.release), loop_frames);
  if (!span) return span.error();

  const bool use_tremolo = sound.tremolo.depth > 0;
  const bool use_vibrato = sound.vibrato.depth > 0;
  const bool use_slide = sound.slide_time > 0;
  const bool use_arpeggio = !arpeggio.offsets.empty() && arpeggio.rate > 0;
  const bool use_noise = sound.noise > 0;
  const bool use_distortion = sound.distortion > 0;
  const float tremolo_step = sound.tremolo.rate * TAU;
  const float tremolo_depth = sound.tremolo.depth;
  const float vibrato_step = sound.vibrato.rate * TAU;
  const float vibrato_depth = sound.vibrato.depth;
  const float noise = sound.noise;
  const float drive = sound.distortion + 1.0f;
  const float volume = sound.volume;
  const float slide_amount = sound.slide_amount;
  const float slide_time = sound.slide_time;
  const uint32_t steps = sound.steps;
  const float length_f = static_cast<float>(env.length);
  const size_t partial_count = std::min(tables.size(), sound.partials.size());
  // Most notes have a flat pitch path and a flat volume and many no modulation at all: skip the
  // work whose result cannot change from frame to frame (computed once, the values are identical).
  const bool flat_pitch = pitch_points.size() == 1;
  const bool flat_volume = volume_points.size() == 1;
  const bool needs_time = use_tremolo || use_vibrato || use_slide || use_arpeggio;
  const bool steady_pitch = flat_pitch && !needs_time;
  const float steady_step = pitch_points[0].y * TAU / static_cast<float>(SAMPLE_RATE);
  uint32_t noise_state = 0x12345678u;
  float phase = 0.0f;

  // Frames in [steady_begin, steady_end) are past the attack and before any decay or release: their
  // envelope is exactly `sustain` (Envelope::at gives min(1, 1 · 1) · sustain there).
  const uint64_t steady_begin = env.attack;
  uint64_t steady_end = UINT64_MAX;
  if (env.decay != 0) steady_end = env.decay > env.length ? 0 : env.length - env.decay + 1;
  if (env.release != 0) steady_end = std::min(steady_end, env.length);
  const bool needs_position = !(env.length == 0 || (flat_pitch && flat_volume));
  constexpr uint64_t exact_limit = uint64_t{1} << 52;
  const bool exact_in_double = env.length < exact_limit && env.attack < exact_limit && env.decay < exact_limit &&
                               env.release < exact_limit && span->count < exact_limit;

  // Values are made a block at a time into local arrays and only then added into the layer buffer:
  // stores into the buffer could alias every float of the sound, stores into locals cannot. Each
  // quantity has its own loop over the block, so that the loops without a frame-to-frame dependence
  // run several frames at a time; only the phase sum runs frame after frame. Every value is computed
  // by the same operations in the same order as frame by frame, so the sound is unchanged.
  // A note made before in this layer with the same key gives the same voice: it is reused, and only its
  // volume curve is applied anew.
  const bool keep = span->count <= MAX_KEPT_VOICE_FRAMES && cache.voice_frames + span->count <= MAX_KEPT_LAYER_FRAMES;
  std::string key;
  const float* kept = nullptr;
  std::unique_ptr<float[]> made;  // a new voice to keep: made in place of the block's sums
  if (keep) {
    key = voice_key(note.sound, arpeggio, pitch_points, env.length, span->count);
    if (auto it = cache.voices.find(key); it != cache.voices.end()) {
      kept = it->second.get();
    } else {
      made.reset(new float[static_cast<size_t>(span->count)]);
    }
  }

  float phases[BLOCK], envelope[BLOCK], tremolo_gain[BLOCK], noise_value[BLOCK], levels[BLOCK], block_sums[BLOCK];
  float times[BLOCK], positions[BLOCK], scratch[BLOCK], lfo[BLOCK];
  for (uint64_t n0 = 0; n0 < span->count; n0 += BLOCK) {
    const size_t block_size = static_cast<size_t>(std::min<uint64_t>(BLOCK, span->count - n0));
    // A note's frames stay below MAX_LAYER_FRAMES, far below 2^52.
    if (needs_time) frame_ratios(n0, block_size, static_cast<float>(SAMPLE_RATE), times);
    if (needs_position) {
      frame_ratios(n0, block_size, length_f, positions);
    } else if (!flat_pitch || !flat_volume) {
      std::fill_n(positions, block_size, 0.0f);
    }

    float* const sums = made ? made.get() + n0 : block_sums;
    const float* voice = sums;
    if (kept) {
      voice = kept + n0;
    } else {
      if (n0 >= steady_begin && n0 + block_size <= steady_end) {
        std::fill_n(envelope, block_size, env.sustain);
      } else if (exact_in_double) {
        env.fill(n0, block_size, envelope);
      } else {
        for (size_t b = 0; b < block_size; ++b) envelope[b] = env.at_any(n0 + b);
      }

      if (use_tremolo && !tremolo_table->pairs.empty()) {
        read_wave_block(*tremolo_table, tremolo_step, times, lfo, block_size);
        for (size_t b = 0; b < block_size; ++b) tremolo_gain[b] = 1.0f - tremolo_depth * (0.5f + 0.5f * lfo[b]);
      } else {
        std::fill_n(tremolo_gain, block_size, use_tremolo ? 1.0f - tremolo_depth * 0.5f : 1.0f);
      }

      if (use_noise) {
        for (size_t b = 0; b < block_size; ++b) noise_value[b] = lcg_noise(noise_state);
      } else {
        std::fill_n(noise_value, block_size, 0.0f);
      }

      if (steady_pitch) {
        for (size_t b = 0; b < block_size; ++b) {
          phases[b] = phase;
          phase = phase + steady_step;
        }
      } else {
        if (use_vibrato) {
          if (vibrato_table->pairs.empty()) {
            std::fill_n(lfo, block_size, 0.0f);
          } else {
            read_wave_block(*vibrato_table, vibrato_step, times, lfo, block_size);
          }
        }
        // The pitch (scratch) and the change in semitones (lfo) of each frame, then the phase steps; only the
        // frames with a change call exp2.
        if (flat_pitch) {
          std::fill_n(scratch, block_size, pitch_points[0].y);
        } else {
          for (size_t b = 0; b < block_size; ++b) scratch[b] = curve_value_at(pitch_points, positions[b]);
        }
        if (use_vibrato) {
          for (size_t b = 0; b < block_size; ++b) lfo[b] = vibrato_depth * lfo[b];
        } else {
          std::fill_n(lfo, block_size, 0.0f);
        }
        // Once the slide is over (t / slide_time >= 1 from the block's first frame on) it adds ±0, which changes
        // nothing: c stays 0 or stays the vibrato's value.
        if (use_slide && !(std::isfinite(slide_amount) && times[0] >= slide_time)) {
          // The slide comes first: 0 + s is s, and then the vibrato is added to it as frame by frame.
          if (use_vibrato) {
            for (size_t b = 0; b < block_size; ++b) {
              lfo[b] = slide_amount * std::max(0.0f, 1.0f - times[b] / slide_time) + lfo[b];
            }
          } else {
            for (size_t b = 0; b < block_size; ++b)
              lfo[b] = slide_amount * std::max(0.0f, 1.0f - times[b] / slide_time);
          }
        }
        if (use_arpeggio) {
          for (size_t b = 0; b < block_size; ++b) {
            const uint64_t step = saturating_cast<uint64_t>(arpeggio.rate * times[b]);
            lfo[b] += arpeggio.offsets[step % arpeggio.offsets.size()];
          }
        }
        bool any_change = false;
        if (use_slide || use_vibrato || use_arpeggio) {
          for (size_t b = 0; b < block_size; ++b) any_change |= lfo[b] != 0.0f;
        }
        if (any_change) {
          for (size_t b = 0; b < block_size; ++b) {
            if (lfo[b] != 0.0f) scratch[b] = scratch[b] * std::exp2(lfo[b] / 12.0f);
          }
        }
        for (size_t b = 0; b < block_size; ++b) scratch[b] = scratch[b] * TAU / static_cast<float>(SAMPLE_RATE);
        for (size_t b = 0; b < block_size; ++b) {
          phases[b] = phase;
          phase = phase + scratch[b];
        }
      }

      std::fill_n(sums, block_size, 0.0f);
      for (size_t k = 0; k < partial_count; ++k) {
        const float multiplier = sound.partials[k].multiplier;
        const float weight = sound.partials[k].weight;
        const WaveReader& table = tables[k];
        if (steps != 0) {
          // The stepped phase is read as it is (1 · x is x).
          const float s = static_cast<float>(steps);
          for (size_t b = 0; b < block_size; ++b) scratch[b] = std::floor(multiplier * phases[b] / TAU * s) / s * TAU;
          add_wave_block(table, 1.0f, weight, scratch, sums, block_size);
        } else {
          add_wave_block(table, multiplier, weight, phases, sums, block_size);
        }
      }

      for (size_t b = 0; b < block_size; ++b) sums[b] = noise * noise_value[b] + sums[b];
      if (use_distortion) {
        size_t b = 0;
        for (; b + 4 <= block_size; b += 4) {
          Float4 x;
          std::memcpy(&x, sums + b, sizeof x);
          x = distortion_tanh(x * drive);
          std::memcpy(sums + b, &x, sizeof x);
        }
        for (; b < block_size; ++b) sums[b] = distortion_tanh(Float4{sums[b] * drive, 0.0f, 0.0f, 0.0f})[0];
      }
      for (size_t b = 0; b < block_size; ++b) sums[b] = tremolo_gain[b] * (envelope[b] * sums[b]) * volume;
    }

    if (flat_volume) {
      std::fill_n(levels, block_size, volume_points[0].y);
    } else {
      volume_levels(volume_points, positions, levels, block_size);
    }
    // The value of each frame, in the order tremolo · (envelope · x) · volume · level · 0.5.
    for (size_t b = 0; b < block_size; ++b) scratch[b] = voice[b] * levels[b] * 0.5f;
    // Two frames (four interleaved samples) at a time.
    float* out = &buffer[2 * (span->start + n0)];
    const Float4 gains = {gain_left, gain_right, gain_left, gain_right};
    size_t b = 0;
    for (; b + 2 <= block_size; b += 2) {
      Float4 frames;
      std::memcpy(&frames, out + 2 * b, sizeof frames);
      const Float4 values = {scratch[b], scratch[b], scratch[b + 1], scratch[b + 1]};
      frames += gains * values;
      std::memcpy(out + 2 * b, &frames, sizeof frames);
    }
    for (; b < block_size; ++b) {
      out[2 * b] += gain_left * scratch[b];
      out[2 * b + 1] += gain_right * scratch[b];
    }
  }
  if (made) {
    cache.voice_frames += span->count;
    cache.voices.emplace(std::move(key), std::move(made));
  }
  return std::nullopt;
}

}  // namespace

std::optional<RenderError> RenderBudget::charge_frames(uint64_t frames) {
  const uint64_t before = frames_.fetch_add(frames, std::memory_order_relaxed);
  if (frames > MAX_TRACK_FRAMES || before > MAX_TRACK_FRAMES - frames) {
    return RenderError{RenderErrorKind::TrackTooLarge, "", "its layers would last over 30 minutes together"};
  }
  return std::nullopt;
}

std::optional<RenderError> RenderBudget::charge_note_frames(uint64_t frames) {
  const uint64_t before = note_frames_.fetch_add(frames, std::memory_order_relaxed);
  if (frames > MAX_TRACK_NOTE_FRAMES || before > MAX_TRACK_NOTE_FRAMES - frames) {
    return RenderError{RenderErrorKind::TrackTooLarge, "", "its notes would sound for over 2 hours together"};
  }
  return std::nullopt;
}

std::optional<RenderError> RenderBudget::charge_effect_frames(uint64_t frames) {
  const uint64_t before = effect_frames_.fetch_add(frames, std::memory_order_relaxed);
  if (frames > MAX_TRACK_EFFECT_FRAMES || before > MAX_TRACK_EFFECT_FRAMES - frames) {
    return RenderError{RenderErrorKind::TrackTooLarge, "", "its effects would run over 160 minutes together"};
  }
  return std::nullopt;
}

std::optional<RenderError> RenderBudget::charge_sample_bytes(uint64_t bytes) {
  const uint64_t before = sample_bytes_.fetch_add(bytes, std::memory_order_relaxed);
  if (bytes > MAX_TRACK_SAMPLE_BYTES || before > MAX_TRACK_SAMPLE_BYTES - bytes) {
    return RenderError{RenderErrorKind::TrackTooLarge, "", "its samples would take over 256 MB"};
  }
  return std::nullopt;
}

std::optional<RenderError> RenderBudget::charge_partial_frames(uint64_t frames) {
  const uint64_t before = partial_frames_.fetch_add(frames, std::memory_order_relaxed);
  if (frames > MAX_TRACK_PARTIAL_FRAMES || before > MAX_TRACK_PARTIAL_FRAMES - frames) {
    return RenderError{RenderErrorKind::TrackTooLarge, "", "its notes' partials would sound for over 4 hours together"};
  }
  return std::nullopt;
}

std::optional<RenderError> RenderBudget::charge_wave_tables(uint64_t tables) {
  const uint64_t before = wave_tables_.fetch_add(tables, std::memory_order_relaxed);
  if (tables > MAX_TRACK_WAVE_TABLES || before > MAX_TRACK_WAVE_TABLES - tables) {
    return RenderError{RenderErrorKind::TrackTooLarge, "", "its layers would build over 16384 wave tables"};
  }
  return std::nullopt;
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

WaveReader make_wave_reader(const WaveTable& table) {
  WaveReader reader;
  const size_t n = table.size();
  reader.pairs.resize(2 * n);
  for (size_t i = 0; i < n; ++i) {
    const size_t j = i + 1 == n ? 0 : i + 1;
    reader.pairs[2 * i] = table[i];
    reader.pairs[2 * i + 1] = table[j] - table[i];
  }
  return reader;
}

namespace {

// read_wave_table on a reader, with the same operations (the step was subtracted when the reader was made).
float read_wave(const WaveReader& reader, float phase) {
  if (reader.pairs.empty()) return 0.0f;
  float p = fmod_tau(phase);
  if (p < 0) p += TAU;
  const size_t n = reader.pairs.size() / 2;
  const float pos = p / TAU * static_cast<float>(n);
  const size_t i = std::min(static_cast<size_t>(std::max(saturating_cast<int32_t>(pos), 0)), n - 1);
  return reader.pairs[2 * i] + reader.pairs[2 * i + 1] * (pos - static_cast<float>(i));
}

// read_wave at four phases. False when a phase is NaN or at least 2^24 in magnitude (read_wave handles those).
[[gnu::always_inline]] inline bool read_four(const float* pairs, float n, Float4 x, Float4& out) {
  const Int4 bits = std::bit_cast<Int4>(x);
  const Float4 magnitude = std::bit_cast<Float4>(bits & 0x7fffffff);
  const Int4 in_range = magnitude < 0x1p24f;
  if (!(in_range[0] & in_range[1] & in_range[2] & in_range[3])) return false;
  // fmod_tau's exact remainder. Below 2^24 the quotient is below 2^22, so k fits 32 bits and k·2π and the
  // difference are exact in double. The quotient is nudged up by 2^-40 (far more than its rounding error of
  // about 2^-52), so k is never too small and at most one too large: the difference lies in (-2π, 2π) and,
  // being a multiple of x's last place (2^-21 from 4 up; x itself below), it and its one correction are
  // exact in float.
  constexpr double y = static_cast<double>(TAU);
  constexpr double nudged_inverse = 1.0 / y * (1.0 + 0x1p-40);
  const Double4 m = __builtin_convertvector(magnitude, Double4);
  const Double4 k = __builtin_convertvector(__builtin_convertvector(m * nudged_inverse, Int4), Double4);
  Float4 r = __builtin_convertvector(m - k * y, Float4);
  r = r < 0.0f ? r + TAU : r;
  // x's sign on the remainder: -r below zero, and -0 kept as fmod_tau's shortcut keeps it.
  Float4 p = std::bit_cast<Float4>(std::bit_cast<Int4>(r) | (bits & static_cast<int32_t>(0x80000000u)));
  if (bits[0] < 0 || bits[1] < 0 || bits[2] < 0 || bits[3] < 0) p = p < 0.0f ? p + TAU : p;
  const Float4 pos = p / TAU * n;
  // pos is in 0..n (or -0); the last entry serves up to n itself, as in read_wave_table.
  const Float4 last = pos < n - 1.0f ? pos : n - 1.0f;
  const Int4 i = __builtin_convertvector(last, Int4);
  float a[4], step[4];
  for (int lane = 0; lane < 4; ++lane) {
    std::memcpy(&a[lane], pairs + 2 * i[lane], sizeof(float));
    std::memcpy(&step[lane], pairs + 2 * i[lane] + 1, sizeof(float));
  }
  Float4 av, sv;
  std::memcpy(&av, a, sizeof av);
  std::memcpy(&sv, step, sizeof sv);
  out = av + sv * (pos - __builtin_convertvector(i, Float4));
  return true;
}

#if defined(__x86_64__)
using Float8 = float __attribute__((vector_size(32)));
using Int8 = int32_t __attribute__((vector_size(32)));

// read_four on eight lanes with AVX2, which most x86-64 machines have: the same operations on the same values,
// so the same results (no fused multiply-add is used), with the table's pairs fetched by gathers.
[[gnu::target("avx2"), gnu::always_inline]] inline bool read_eight(const float* pairs, float n, Float8 x, Float8& out) {
  // Vector casts rather than std::bit_cast, whose 32-byte values would cross a function built without AVX.
  const Int8 bits = (Int8)x;
  const Float8 magnitude = (Float8)(bits & 0x7fffffff);
  const Int8 in_range = magnitude < 0x1p24f;
  if (_mm256_movemask_ps((__m256)in_range) != 0xff) return false;
  constexpr double y = static_cast<double>(TAU);
  constexpr double nudged_inverse = 1.0 / y * (1.0 + 0x1p-40);
  auto remainder = [&](Float4 half) {
    const Double4 m = __builtin_convertvector(half, Double4);
    const Double4 k = __builtin_convertvector(__builtin_convertvector(m * nudged_inverse, Int4), Double4);
    return __builtin_convertvector(m - k * y, Float4);
  };
  Float8 r = __builtin_shufflevector(remainder(__builtin_shufflevector(magnitude, magnitude, 0, 1, 2, 3)),
                                     remainder(__builtin_shufflevector(magnitude, magnitude, 4, 5, 6, 7)), 0, 1, 2, 3,
                                     4, 5, 6, 7);
  r = r < 0.0f ? r + TAU : r;
  Float8 p = (Float8)((Int8)r | (bits & static_cast<int32_t>(0x80000000u)));
  if (_mm256_movemask_ps((__m256)x) != 0) p = p < 0.0f ? p + TAU : p;
  const Float8 pos = p / TAU * n;
  const Float8 last = pos < n - 1.0f ? pos : n - 1.0f;
  const Int8 i = __builtin_convertvector(last, Int8);
  // Each gather fetches four (value, step) pairs as 64-bit words, lanes 0, 1, 4, 5 and 2, 3, 6, 7, so that
  // taking the even and the odd floats of the two gathers gives the eight values and the eight steps in order.
  const __m256i order = _mm256_permutevar8x32_epi32((__m256i)i, _mm256_setr_epi32(0, 1, 4, 5, 2, 3, 6, 7));
  const double* base = reinterpret_cast<const double*>(pairs);
  const __m256d all = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
  const __m256d zero = _mm256_setzero_pd();
  const __m256 g0 = _mm256_castpd_ps(_mm256_mask_i32gather_pd(zero, base, _mm256_castsi256_si128(order), all, 8));
  const __m256 g1 = _mm256_castpd_ps(_mm256_mask_i32gather_pd(zero, base, _mm256_extracti128_si256(order, 1), all, 8));
  const Float8 values = (Float8)_mm256_shuffle_ps(g0, g1, 0x88);
  const Float8 steps = (Float8)_mm256_shuffle_ps(g0, g1, 0xdd);
  out = values + steps * (pos - __builtin_convertvector(i, Float8));
  return true;
}
#endif

// The one loop behind read_wave_block (Add false) and add_wave_block (Add true), a Lane of phases at a time by
// Read (read_four on Float4 or read_eight on Float8), the rest and the phases they refuse one by one.
template <class Lane, bool Add, class Read>
[[gnu::always_inline]] inline void wave_block_by(Read read, const WaveReader& reader, float multiplier, float weight,
                                                 const float* phases, float* out, size_t count) {
  constexpr size_t Lanes = sizeof(Lane) / sizeof(float);
  auto put = [&](size_t b, float v) {
    if constexpr (Add) {
      out[b] += weight * v;
    } else {
      out[b] = v;
    }
  };
  size_t b = 0;
  const size_t n = reader.pairs.size() / 2;
  if (n > 0 && n <= (size_t{1} << 24)) {
    const float nf = static_cast<float>(n);
    for (; b + Lanes <= count; b += Lanes) {
      Lane x, v;
      std::memcpy(&x, phases + b, sizeof x);
      x = multiplier * x;
      if (read(reader.pairs.data(), nf, x, v)) {
        if constexpr (Add) {
          Lane s;
          std::memcpy(&s, out + b, sizeof s);
          s += weight * v;
          std::memcpy(out + b, &s, sizeof s);
        } else {
          std::memcpy(out + b, &v, sizeof v);
        }
      } else {
        for (size_t k = b; k < b + Lanes; ++k) put(k, read_wave(reader, multiplier * phases[k]));
      }
    }
  }
  for (; b < count; ++b) put(b, read_wave(reader, multiplier * phases[b]));
}

template <bool Add>
void wave_block_sse(const WaveReader& reader, float multiplier, float weight, const float* phases, float* out,
                    size_t count) {
  wave_block_by<Float4, Add>([](const float* pairs, float n, Float4 x, Float4& v) { return read_four(pairs, n, x, v); },
                             reader, multiplier, weight, phases, out, count);
}

#if defined(__x86_64__)
template <bool Add>
[[gnu::target("avx2")]] void wave_block_avx2(const WaveReader& reader, float multiplier, float weight,
                                             const float* phases, float* out, size_t count) {
  wave_block_by<Float8, Add>(
      [](const float* pairs, float n, Float8 x, Float8& v)
          __attribute__((target("avx2"))) { return read_eight(pairs, n, x, v); },
      reader, multiplier, weight, phases, out, count);
}

#endif

bool machine_has_avx2() {
#if defined(__x86_64__)
  return __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}

std::atomic<bool> wide_reads{machine_has_avx2()};

template <bool Add>
void wave_block(const WaveReader& reader, float multiplier, float weight, const float* phases, float* out,
                size_t count) {
#if defined(__x86_64__)
  if (wide_reads.load(std::memory_order_relaxed)) {
    return wave_block_avx2<Add>(reader, multiplier, weight, phases, out, count);
  }
#endif
  wave_block_sse<Add>(reader, multiplier, weight, phases, out, count);
}

}  // namespace

bool use_wide_wave_reads(bool wanted) {
  const bool wide = wanted && machine_has_avx2();
  wide_reads.store(wide, std::memory_order_relaxed);
  return wide;
}

void read_wave_block(const WaveReader& reader, float multiplier, const float* phases, float* out, size_t count) {
  wave_block<false>(reader, multiplier, 1.0f, phases, out, count);
}

void add_wave_block(const WaveReader& reader, float multiplier, float weight, const float* phases, float* sums,
                    size_t count) {
  wave_block<true>(reader, multiplier, weight, phases, sums, count);
}

float degree_ratio(const Tuning& tuning, float degree) {
  const std::vector<float>& r = tuning.ratios;
  const size_t m = r.size();
  const float n = m == 0 ? 1.0f : static_cast<float>(m);
  float o = std::floor(degree / n);
  float s = degree - o * n;
  // Rounding can leave s a whole period out of range (a degree of -1e-9 gives s = 12 with o = -1):
  // fold it back so such a degree does not sound an octave off.
  if (s < 0.0f) s += n, o -= 1.0f;
  if (s >= n) s -= n, o += 1.0f;
  const float whole = std::floor(s);
  const size_t i = saturating_cast<size_t>(whole);
  const float base = i < m ? r[i] : 1.0f;
  float ratio = std::pow(tuning.period, o) * base;
  const float c = s - whole;
  if (c != 0.0f) {
    const float next = i + 1 < m ? r[i + 1] : (m > 0 ? r[0] : 1.0f) * tuning.period;
    ratio = ratio * std::pow(next / base, c);
  }
  return ratio;
}

float beats_to_seconds(const TempoMap& map, float beat) {
  const float beats_per_second = map.tempo / 60.0f;
  if (std::fabs(map.ratio - 1.0f) < 0.0001f) return beat / beats_per_second;
  return (map.length / (beats_per_second * (map.ratio - 1.0f))) * std::log1p((map.ratio - 1.0f) * beat / map.length);
}

std::vector<CurvePoint> scale_volume_curve(const NoteBody& note, float factor) {
  if (note.volume_curve.empty()) return {CurvePoint{0.0f, note.volume * factor, EASE_LINEAR}};
  std::vector<CurvePoint> points = note.volume_curve;
  for (CurvePoint& p : points) p.y = p.y * note.volume * factor;
  return points;
}

std::optional<RenderError> render_note(const Track& track, std::vector<float>& buffer, const Note& note,
                                       const Tuning& tuning, float root, const TempoMap& tempo, float gain_left,
                                       float gain_right, std::optional<uint64_t> loop_frames,
                                       const std::optional<std::string>& sample_base, SampleCache& samples,
                                       TableCache& tables) {
  const Sound* sound = nullptr;
  std::optional<Sound> bare;
  if (auto it = track.sounds.find(note.sound); it != track.sounds.end()) {
    sound = &it->second;
  } else if ((bare = wave_shape_from_name(note.sound))) {
    sound = &*bare;
  } else {
    return RenderError{RenderErrorKind::SoundNotFound, note.sound, ""};
  }
  const Arpeggio& arpeggio = note.arpeggio.offsets.empty() ? sound->arpeggio : note.arpeggio;
  const NoteRandom random = note_random(note, *sound);
  const uint64_t start_frame = seconds_to_frames(beats_to_seconds(tempo, note.start));

  if (!sound->sample_zones.empty()) {
    if (auto err = render_sampler_voice(buffer, note, *sound, tuning, root, random.detune, random.jitter, start_frame,
                                        gain_left, gain_right, loop_frames, sample_base, samples)) {
      return err;
    }
  }
  if (!sound->partials.empty() || sound->noise != 0.0f) {
    return render_synth_voice(track, buffer, note, *sound, arpeggio, tuning, root, tempo, random.detune, random.jitter,
                              start_frame, gain_left, gain_right, loop_frames, tables);
  }
  return std::nullopt;
}

}  // namespace corvale
