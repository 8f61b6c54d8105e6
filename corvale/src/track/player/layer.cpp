// Layer rendering: pan, tuning, loop bound, notes, motif uses with trims and overrides, effects.
#include "corvale/src/track/player/layer.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>

#include <numbers>

#include "corvale/src/track/player/lanes.h"
#include "corvale/src/track/player/sin_block.h"
#include "corvale/src/track/song/curve.h"

namespace corvale {
namespace {

// One stretch of an echo: each frame of x goes into the delay lines l and r (fed back by fb) and comes out mixed
// with what they held, by m.
void echo_run(float* x, float* l, float* r, size_t run, float fb, float m) {
  for (size_t k = 0; k < run; ++k) {
    const float dl = l[k], dr = r[k];
    l[k] = fb * dl + x[2 * k];
    r[k] = fb * dr + x[2 * k + 1];
    x[2 * k] = (1.0f - m) * x[2 * k] + m * dl;
    x[2 * k + 1] = (1.0f - m) * x[2 * k + 1] + m * dr;
  }
}

// A tremolo over `count` frames of x from `phase` on (left where it stops): both samples of a frame times
// (1 - g) + g * (0.5 + 0.5 * sin phase), the phase advancing by `step` a frame. The phases are made one by one, as
// the sums they are, and their sines a block at a time.
void tremolo_run(float* x, size_t count, float& phase, float step, float g) {
  constexpr size_t BLOCK = 256;
  float phases[BLOCK], gains[BLOCK];
  for (size_t f0 = 0; f0 < count; f0 += BLOCK) {
    const size_t n = std::min(BLOCK, count - f0);
    for (size_t i = 0; i < n; ++i) {
      phases[i] = phase;
      phase += step;
    }
    sin_block(phases, gains, n);
    float* frames = x + 2 * f0;
    for (size_t i = 0; i < n; ++i) {
      const float gain = (1.0f - g) + g * (0.5f + 0.5f * gains[i]);
      frames[2 * i] *= gain;
      frames[2 * i + 1] *= gain;
    }
  }
}

// std::round made here instead of called in the maths library for every sample: halves away from zero, the sign
// of a zero kept, whole numbers (all from 2^23 on), infinities and NaN as they are.
inline float round_half_away(float x) {
  const float a = std::fabs(x);
  if (!(a < 8388608.0f)) return x;
  float whole = static_cast<float>(static_cast<int32_t>(a));
  if (a - whole >= 0.5f) whole += 1.0f;  // the fraction a - whole is exact
  return std::copysign(whole, x);
}

// round_half_away(x · q) / q on every sample, four at a time by the same steps lane by lane.
void bitcrush_run(float* x, size_t count, float q) {
  size_t k = 0;
  for (; k + 4 <= count; k += 4) {
    Float4 v;
    std::memcpy(&v, x + k, sizeof v);
    v = v * q;
    const Int4 bits = std::bit_cast<Int4>(v);
    const Float4 a = std::bit_cast<Float4>(bits & 0x7fffffff);
    const Int4 rounds = a < 8388608.0f;  // false from 2^23 on and for NaN: those stay as they are
    const Float4 in_range = std::bit_cast<Float4>(std::bit_cast<Int4>(a) & rounds);
    Float4 whole = __builtin_convertvector(__builtin_convertvector(in_range, Int4), Float4);
    const Int4 up = in_range - whole >= 0.5f;  // the fraction is exact
    whole = whole + std::bit_cast<Float4>(up & std::bit_cast<Int4>(Float4{1.0f, 1.0f, 1.0f, 1.0f}));
    const Int4 rounded = std::bit_cast<Int4>(whole) | (bits & static_cast<int32_t>(0x80000000u));
    v = std::bit_cast<Float4>((rounded & rounds) | (bits & ~rounds)) / q;
    std::memcpy(x + k, &v, sizeof v);
  }
  for (; k < count; ++k) x[k] = round_half_away(x[k] * q) / q;
}

const Tuning& tuning_named(const Track& track, const std::optional<std::string>& name, const Tuning& fallback) {
  if (name) {
    if (auto it = track.tunings.find(*name); it != track.tunings.end()) return it->second;
  }
  return fallback;
}

const MotifOverride* override_for(const MotifUse& use, uint64_t index) {
  for (const MotifOverride& ov : use.overrides) {
    if (ov.index == index) return &ov;
  }
  return nullptr;
}

// The note a motif note becomes in one motif use (trim and skip are handled by the caller).
Note motif_note_in_use(const MotifUse& use, const MotifNote& mn, const MotifOverride* ov) {
  Note note;
  note.sound = use.sound;
  const float pitch = ov && ov->pitch ? *ov->pitch : mn.pitch;
  const float start = ov && ov->start ? *ov->start : mn.start;
  note.start = start + use.start;
  note.pitch = pitch + use.transpose;
  note.segments = mn.segments;
  note.final_segment = mn.final_segment;
  if (ov) {
    const float length = ov->duration ? *ov->duration : note_length(mn);
    std::optional<std::pair<std::vector<CurveSegment>, CurveSegment>> path;
    if (ov->pitch_curve) {
      path = curve_segments_from_points(*ov->pitch_curve, length);
    } else if (ov->glide) {
      const float g = *ov->glide;
      if (g != 0.0f) {
        const CurvePoint glide[] = {{0.0f, 0.0f, EASE}, {1.0f, g, EASE_LINEAR}};
        path = curve_segments_from_points(glide, length);
      } else {
        path = curve_segments_from_points({}, length);
      }
    } else if (ov->duration) {
      path = curve_segments_from_points(curve_points_from_segments(mn.segments, mn.final_segment), length);
    }
    if (path) {
      note.segments = std::move(path->first);
      note.final_segment = path->second;
    }
  }
  note.volume = ov && ov->volume ? *ov->volume : mn.volume;
  note.text = ov && ov->text ? *ov->text : mn.text;
  note.volume_curve = mn.volume_curve;
  note.arpeggio = mn.arpeggio;
  note.text_apostrophe = mn.text_apostrophe;
  return note;
}

struct LayerRender {
  const Track& track;
  const Layer& layer;
  const TempoMap& tempo;
  const std::optional<std::string>& sample_base;
  std::pair<float, float> gains;
  std::optional<uint64_t> loop_frames;
  uint64_t frames = 0;                // the layer's length so far
  std::vector<PreparedVoice> voices;  // in the order they are added
  SampleCache samples;
  TableCache tables;
  bool voice_set_aside = false;
  std::set<std::string, std::less<>> table_sounds;  // sounds whose wave tables this layer has paid for

  std::optional<RenderError> play(const Note& note, const Tuning& tuning) {
    Result<bool, RenderError> has_voice = find_sound(track.sounds, note.sound);
    if (!has_voice) return has_voice.error();
    if (has_voice.value()) {
      voice_set_aside = true;
      return std::nullopt;
    }
    if (RenderBudget* budget = current_render_budget()) {
      if (auto err = budget->charge_voice()) return named(*err);
      if (auto err = charge_partials(*budget, note)) return named(*err);
    }
    std::optional<RenderError> err = prepare_note(track, note, tuning, layer.root, tempo, gains.first, gains.second,
                                                  loop_frames, sample_base, samples, tables, frames, voices);
    if (err) return named(*err);
    return err;
  }

  // The oscillator work of a note: its frames, release included and held to the layer's length, times the
  // partials of its sound; and the sound's wave tables, the first time this layer plays it.
  std::optional<RenderError> charge_partials(RenderBudget& budget, const Note& note) {
    const auto found = track.sounds.find(note.sound);
    const Sound* sound = found == track.sounds.end() ? nullptr : &found->second;
    const uint64_t partials = sound ? std::max<uint64_t>(sound->partials.size(), 1) : 1;
    if (sound && table_sounds.insert(note.sound).second) {
      if (auto err = budget.charge_wave_tables(sound->partials.size())) return err;
    }
    const double seconds = static_cast<double>(beats_to_seconds(tempo, note.start + note_length(note))) -
                           static_cast<double>(beats_to_seconds(tempo, note.start)) +
                           (sound ? static_cast<double>(sound->release.seconds) : 0.0);
    const uint64_t reach = loop_frames ? std::min(*loop_frames, MAX_LAYER_FRAMES) : MAX_LAYER_FRAMES;
    const double limit = static_cast<double>(reach);
    const double frames = seconds > 0.0 ? std::min(seconds * static_cast<double>(SAMPLE_RATE), limit) : 0.0;
    return budget.charge_partial_frames(static_cast<uint64_t>(frames) * partials);
  }

  // Length and size errors name the layer they stopped in.
  RenderError named(RenderError err) const {
    if (err.kind == RenderErrorKind::LayerTooLong || err.kind == RenderErrorKind::TrackTooLarge) err.name = layer.name;
    return err;
  }
};

}  // namespace

const Tuning& default_tuning() {
  static const Tuning tuning{{1.0f, 1.059463f, 1.122462f, 1.189207f, 1.259921f, 1.33484f, 1.414214f, 1.498307f,
                              1.587401f, 1.681793f, 1.781797f, 1.887749f},
                             2.0f};
  return tuning;
}

std::pair<float, float> pan_gains(float pan) {
  const float theta = (std::clamp(pan, -1.0f, 1.0f) + 1.0f) * (std::numbers::pi_v<float> / 4.0f);
  return {std::cos(theta), std::sin(theta)};
}

// Frames [from, to) of the first `Count` pieces (each `piece` frames long), both channels, side by side. The
// states are copied into locals and the loops unrolled so that they stay in registers: each output then waits
// only on its own chain's last arithmetic, not on a store to memory and a load back.
template <size_t Count, size_t Pieces, class Step>
void run_pieces(float* data, size_t piece, size_t from, size_t to, float (&y)[Pieces][2], float (&prev)[Pieces][2],
                Step step) {
  float ys[Count][2], ps[Count][2];
#pragma GCC unroll 8
  for (size_t k = 0; k < Count; ++k)
    ys[k][0] = y[k][0], ys[k][1] = y[k][1], ps[k][0] = prev[k][0], ps[k][1] = prev[k][1];
  for (size_t i = from; i < to; ++i) {
#pragma GCC unroll 8
    for (size_t k = 0; k < Count; ++k) {
      float* frame = data + 2 * (k * piece + i);
#pragma GCC unroll 2
      for (int ch = 0; ch < 2; ++ch) {
        const float x = frame[ch];
        ys[k][ch] = step(ys[k][ch], x, ps[k][ch]);
        ps[k][ch] = x;
        frame[ch] = ys[k][ch];
      }
    }
  }
#pragma GCC unroll 8
  for (size_t k = 0; k < Count; ++k)
    y[k][0] = ys[k][0], y[k][1] = ys[k][1], prev[k][0] = ps[k][0], prev[k][1] = ps[k][1];
}

// Runs a first-order filter y = step(y, x, x_prev) over both channels of an interleaved buffer, from silence.
// Each output waits on the one before, so a long buffer is cut into pieces that run side by side from silence,
// two channels each; the filter is linear, so each piece then takes in the previous piece's last output as a
// start that fades by `decay` a frame, and stops adding it once its share is far below anything audible.
template <class Step>
void run_first_order(std::vector<float>& buffer, float decay, Step step) {
  constexpr size_t kPieces = FILTER_PIECES;
  const size_t frames = buffer.size() / 2;
  float* data = buffer.data();
  float y[kPieces][2] = {}, prev[kPieces][2] = {};
  if (frames < kPieces * FILTER_PIECE_FROM) {
    run_pieces<1>(data, 0, 0, frames, y, prev, step);
    return;
  }
  const size_t piece = (frames + kPieces - 1) / kPieces;
  for (size_t k = 1; k < kPieces; ++k) {
    for (int ch = 0; ch < 2; ++ch) prev[k][ch] = data[2 * (k * piece - 1) + ch];  // inputs, before any is replaced
  }
  // The last piece may be shorter: all four run up to its end, the first three on to theirs.
  const size_t last_length = frames - (kPieces - 1) * piece;
  run_pieces<kPieces>(data, piece, 0, last_length, y, prev, step);
  run_pieces<kPieces - 1>(data, piece, last_length, piece, y, prev, step);
  for (size_t k = 1; k < kPieces; ++k) {
    const size_t begin = k * piece, end = std::min(frames, begin + piece);
    for (int ch = 0; ch < 2; ++ch) {
      const float carry = data[2 * (begin - 1) + ch];
      float share = decay * carry;
      for (size_t i = begin; i < end && std::fabs(share) > 1e-12f; ++i) {
        data[2 * i + ch] += share;
        share *= decay;
      }
    }
  }
}

void apply_effect(std::vector<float>& buffer, const Effect& effect) {
  const size_t frames = buffer.size() / 2;
  const float rate = static_cast<float>(SAMPLE_RATE);
  switch (effect.kind) {
    // The filters are recurrences, each sample waiting on the last: see run_first_order.
    case EffectKind::Lowpass: {
      const float a = std::exp(-TAU * std::fmax(effect.cutoff, 0.0f) / rate);
      const float c = 1.0f - a;
      run_first_order(buffer, 1.0f - c, [c](float y, float x, float) { return y + c * (x - y); });
      break;
    }
    case EffectKind::Highpass: {
      const float a = std::exp(-TAU * std::fmax(effect.cutoff, 0.0f) / rate);
      run_first_order(buffer, a, [a](float y, float x, float x_prev) { return a * (y + x - x_prev); });
      break;
    }
    case EffectKind::Echo: {
      // A line longer than the buffer could only repeat after the last frame, so it is cut to the
      // buffer's length: the output is the same without allocating for a huge delay.
      const uint64_t wanted = std::max<uint64_t>(1, seconds_to_frames(std::fmax(effect.delay, 0.0f)));
      const size_t size = static_cast<size_t>(std::max<uint64_t>(1, std::min<uint64_t>(wanted, frames)));
      const float fb = std::fmin(std::fmax(effect.feedback, 0.0f), 0.95f);
      const float m = std::fmin(std::fmax(effect.mix, 0.0f), 1.0f);
      std::vector<float> left(size, 0.0f), right(size, 0.0f);
      // Runs of frames up to the line's wrap touch each slot of the line once, so their frames do not
      // depend on one another.
      size_t i = 0;
      for (size_t f = 0; f < frames;) {
        const size_t run = std::min(size - i, frames - f);
        float* x = &buffer[2 * f];
        float* l = &left[i];
        float* r = &right[i];
        echo_run(x, l, r, run, fb, m);
        f += run;
        i += run;
        if (i == size) i = 0;
      }
      break;
    }
    case EffectKind::Tremolo: {
      const float step = effect.rate * TAU / rate;
      const float g = std::fmin(std::fmax(effect.depth, 0.0f), 1.0f);
      float phase = 0.0f;
      tremolo_run(buffer.data(), frames, phase, step, g);
      break;
    }
    case EffectKind::Bitcrusher: {
      const int bits = std::clamp<int>(effect.bits, 1, 16);
      const float q = std::exp2(static_cast<float>(bits));
      bitcrush_run(buffer.data(), buffer.size(), q);
      break;
    }
  }
}

namespace {

// One effect of a layer's chain run window after window over the layer, to the same bits as apply_effect over the
// whole buffer: the filters cut the layer into the same pieces (see run_first_order), the echo's line is as long
// as there, and every state carries from one window to the next.
struct EffectStream {
  EffectKind kind = EffectKind::Lowpass;
  // Lowpass and highpass: the coefficient, the fade of a piece's carried start, the piece length (0: one piece),
  // and per channel the output, the last input, the share still to add and the last output.
  float coef = 0.0f, decay = 0.0f;
  uint64_t piece = 0;
  float y[2] = {}, prev[2] = {}, share[2] = {}, last_out[2] = {};
  // Echo.
  std::vector<float> left, right;
  size_t size = 1, pos = 0;
  float fb = 0.0f, mix = 0.0f;
  // Tremolo.
  float step = 0.0f, depth = 0.0f, phase = 0.0f;
  // Bitcrusher.
  float q = 1.0f;
};

EffectStream effect_stream(const Effect& effect, uint64_t frames) {
  EffectStream e;
  e.kind = effect.kind;
  const float rate = static_cast<float>(SAMPLE_RATE);
  switch (effect.kind) {
    case EffectKind::Lowpass:
    case EffectKind::Highpass: {
      const float a = std::exp(-TAU * std::fmax(effect.cutoff, 0.0f) / rate);
      if (effect.kind == EffectKind::Lowpass) {
        e.coef = 1.0f - a;
        e.decay = 1.0f - e.coef;
      } else {
        e.coef = a;
        e.decay = a;
      }
      e.piece = frames < FILTER_PIECES * FILTER_PIECE_FROM ? 0 : (frames + FILTER_PIECES - 1) / FILTER_PIECES;
      break;
    }
    case EffectKind::Echo: {
      const uint64_t wanted = std::max<uint64_t>(1, seconds_to_frames(std::fmax(effect.delay, 0.0f)));
      e.size = static_cast<size_t>(std::max<uint64_t>(1, std::min<uint64_t>(wanted, frames)));
      e.fb = std::fmin(std::fmax(effect.feedback, 0.0f), 0.95f);
      e.mix = std::fmin(std::fmax(effect.mix, 0.0f), 1.0f);
      e.left.assign(e.size, 0.0f);
      e.right.assign(e.size, 0.0f);
      break;
    }
    case EffectKind::Tremolo:
      e.step = effect.rate * TAU / rate;
      e.depth = std::fmin(std::fmax(effect.depth, 0.0f), 1.0f);
      break;
    case EffectKind::Bitcrusher:
      e.q = std::exp2(static_cast<float>(std::clamp<int>(effect.bits, 1, 16)));
      break;
  }
  return e;
}

// A run of frames within one filter piece: the filter's own output plus the carried start while its share counts.
template <bool Low>
void filter_run(EffectStream& e, float* data, size_t count) {
  const float c = e.coef, decay = e.decay;
  float y0 = e.y[0], y1 = e.y[1], p0 = e.prev[0], p1 = e.prev[1];
  const auto step = [c](float y, float x, float prev) { return Low ? y + c * (x - y) : c * (y + x - prev); };
  size_t i = 0;
  // While either channel still takes in a share of the piece before.
  for (; i < count && (std::fabs(e.share[0]) > 1e-12f || std::fabs(e.share[1]) > 1e-12f); ++i) {
    float* frame = data + 2 * i;
    const float x0 = frame[0], x1 = frame[1];
    y0 = step(y0, x0, p0);
    y1 = step(y1, x1, p1);
    p0 = x0, p1 = x1;
    float o0 = y0, o1 = y1;
    if (std::fabs(e.share[0]) > 1e-12f) o0 += e.share[0], e.share[0] *= decay;
    if (std::fabs(e.share[1]) > 1e-12f) o1 += e.share[1], e.share[1] *= decay;
    frame[0] = o0, frame[1] = o1;
  }
  for (; i < count; ++i) {
    float* frame = data + 2 * i;
    const float x0 = frame[0], x1 = frame[1];
    y0 = step(y0, x0, p0);
    y1 = step(y1, x1, p1);
    p0 = x0, p1 = x1;
    frame[0] = y0, frame[1] = y1;
  }
  e.y[0] = y0, e.y[1] = y1, e.prev[0] = p0, e.prev[1] = p1;
  if (count > 0) e.last_out[0] = data[2 * (count - 1)], e.last_out[1] = data[2 * (count - 1) + 1];
}

// Layer frames [first, first + count) of one effect, in place.
void run_effect(EffectStream& e, float* data, uint64_t first, size_t count) {
  switch (e.kind) {
    case EffectKind::Lowpass:
    case EffectKind::Highpass: {
      size_t done = 0;
      while (done < count) {
        const uint64_t f = first + done;
        size_t run = count - done;
        if (e.piece != 0) {
          if (f % e.piece == 0 && f != 0) {
            // A new piece: the filter starts again from silence (the input before it as its last input) and
            // takes in the last piece's output, fading by `decay` a frame.
            for (int ch = 0; ch < 2; ++ch) {
              e.share[ch] = e.decay * e.last_out[ch];
              e.y[ch] = 0.0f;
            }
          }
          run = static_cast<size_t>(std::min<uint64_t>(run, (f / e.piece + 1) * e.piece - f));
        }
        if (e.kind == EffectKind::Lowpass) {
          filter_run<true>(e, data + 2 * done, run);
        } else {
          filter_run<false>(e, data + 2 * done, run);
        }
        done += run;
      }
      break;
    }
    case EffectKind::Echo: {
      const float m = e.mix, fb = e.fb;
      for (size_t f = 0; f < count;) {
        const size_t run = std::min(e.size - e.pos, count - f);
        float* x = data + 2 * f;
        float* l = &e.left[e.pos];
        float* r = &e.right[e.pos];
        echo_run(x, l, r, run, fb, m);
        f += run;
        e.pos += run;
        if (e.pos == e.size) e.pos = 0;
      }
      break;
    }
    case EffectKind::Tremolo:
      tremolo_run(data, count, e.phase, e.step, e.depth);
      break;
    case EffectKind::Bitcrusher: {
      const float q = e.q;
      bitcrush_run(data, 2 * count, q);
      break;
    }
  }
}

// A window of a filter that runs on plainly: within one piece, past its carried start.
bool plain_filter_window(const EffectStream& e, uint64_t first, size_t count) {
  if (std::fabs(e.share[0]) > 1e-12f || std::fabs(e.share[1]) > 1e-12f) return false;
  if (e.piece == 0) return true;
  if (first % e.piece == 0 && first != 0) return false;  // a piece starts here
  return first / e.piece == (first + count - 1) / e.piece;
}

// `Low` lowpass and `High` highpass windows of `count` frames each, every one run on plainly (see
// plain_filter_window), side by side: the same arithmetic as filter_run on each, in registers.
template <size_t Low, size_t High>
void filters_side_by_side(EffectStream* const* es, float* const* data, size_t count) {
  constexpr size_t N = Low + High;
  float y[N][2], p[N][2], c[N];
  float* d[N];
#pragma GCC unroll 8
  for (size_t k = 0; k < N; ++k) {
    y[k][0] = es[k]->y[0], y[k][1] = es[k]->y[1], p[k][0] = es[k]->prev[0], p[k][1] = es[k]->prev[1];
    c[k] = es[k]->coef;
    d[k] = data[k];
  }
  for (size_t i = 0; i < count; ++i) {
#pragma GCC unroll 8
    for (size_t k = 0; k < N; ++k) {
#pragma GCC unroll 2
      for (int ch = 0; ch < 2; ++ch) {
        const float x = d[k][2 * i + ch];
        if (k < Low) {
          y[k][ch] = y[k][ch] + c[k] * (x - y[k][ch]);
        } else {
          y[k][ch] = c[k] * (y[k][ch] + x - p[k][ch]);
        }
        p[k][ch] = x;
        d[k][2 * i + ch] = y[k][ch];
      }
    }
  }
#pragma GCC unroll 8
  for (size_t k = 0; k < N; ++k) {
    es[k]->y[0] = y[k][0], es[k]->y[1] = y[k][1], es[k]->prev[0] = p[k][0], es[k]->prev[1] = p[k][1];
    if (count > 0) es[k]->last_out[0] = d[k][2 * (count - 1)], es[k]->last_out[1] = d[k][2 * (count - 1) + 1];
  }
}

// Two filters side by side: four chains keep the arithmetic units busy (the workers pair filtered layers two at a
// time; three or four together saved nothing more).
constexpr size_t kSideBySide = 2;

// The lowpass filters first in `es` and `data`, then the highpass ones; two in all.
void run_side_by_side(size_t low, size_t high, EffectStream* const* es, float* const* data, size_t count) {
  if (low == 2) {
    filters_side_by_side<2, 0>(es, data, count);
  } else if (high == 2) {
    filters_side_by_side<0, 2>(es, data, count);
  } else {
    filters_side_by_side<1, 1>(es, data, count);
  }
}

}  // namespace

struct LayerStream::State {
  LayerRender render;
  std::vector<size_t> by_start;  // voice indices by first frame (then by index)
  size_t next = 0;               // into by_start: the first voice not yet begun
  std::vector<size_t> sounding;  // voices begun and not finished, in the order they are added
  std::vector<EffectStream> effects;
  size_t filter_at = 0;  // the first lowpass or highpass in `effects`, or its length
};

LayerStream::LayerStream(std::unique_ptr<State> state) : state_(std::move(state)) {}
LayerStream::LayerStream(LayerStream&&) noexcept = default;
LayerStream& LayerStream::operator=(LayerStream&&) noexcept = default;
LayerStream::~LayerStream() = default;

uint64_t LayerStream::frames() const { return state_->render.frames; }

Result<LayerStream, RenderError> LayerStream::prepare(const Layer& layer, const Track& track,
                                                      const std::optional<std::string>& sample_base,
                                                      const TempoMap& tempo) {
  auto state = std::unique_ptr<State>(
      new State{LayerRender{track, layer, tempo, sample_base, pan_gains(layer.pan), std::nullopt, 0, {}, {}, {}, false,
                            {}},
                {}, 0, {}, {}});
  LayerRender& r = state->render;
  const Tuning& layer_tuning = tuning_named(track, layer.tuning, default_tuning());
  if (layer.loop_length) {
    const uint64_t frames = seconds_to_frames(beats_to_seconds(tempo, *layer.loop_length));
    if (frames > MAX_LAYER_FRAMES) return RenderError{RenderErrorKind::LayerTooLong, layer.name, ""};
    if (RenderBudget* budget = current_render_budget()) {
      if (auto err = budget->charge_frames(frames)) return r.named(*err);
    }
    r.loop_frames = frames;
    r.frames = frames;  // exactly one loop long, however far the notes reach
  }
  for (const Note& note : layer.notes) {
    if (auto err = r.play(note, layer_tuning)) return *err;
  }
  for (const MotifUse& use : layer.motif_uses) {
    const auto motif = track.motifs.find(use.motif);
    if (motif == track.motifs.end()) return RenderError{RenderErrorKind::MotifNotFound, use.motif, ""};
    const Tuning& use_tuning = tuning_named(track, use.tuning, layer_tuning);
    const std::vector<MotifNote>& notes = motif->second.notes;
    for (uint64_t i = 0; i < notes.size(); ++i) {
      if (use.trim && (i < use.trim->from || i >= saturating_add(use.trim->from, use.trim->count))) continue;
      const MotifOverride* ov = override_for(use, i);
      if (ov && ov->skip) continue;
      if (auto err = r.play(motif_note_in_use(use, notes[i], ov), use_tuning)) return *err;
    }
  }
  if (r.voice_set_aside) return RenderError{RenderErrorKind::VoiceUnsupported, layer.name, ""};
  if (RenderBudget* budget = current_render_budget(); budget && !layer.effects.empty()) {
    // Each effect is one pass over the whole layer (an empty one still costs a pass): all of them are charged
    // before the first runs.
    const uint64_t frames = std::max<uint64_t>(r.frames, 1);
    const uint64_t count = layer.effects.size();
    const uint64_t work = frames > UINT64_MAX / count ? UINT64_MAX : frames * count;
    if (auto err = budget->charge_effect_frames(work)) return r.named(*err);
  }
  for (const Effect& effect : layer.effects) state->effects.push_back(effect_stream(effect, r.frames));
  state->filter_at = static_cast<size_t>(
      std::find_if(layer.effects.begin(), layer.effects.end(),
                   [](const Effect& e) { return e.kind == EffectKind::Lowpass || e.kind == EffectKind::Highpass; }) -
      layer.effects.begin());
  std::vector<size_t>& order = state->by_start;
  order.resize(r.voices.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&v = r.voices](size_t a, size_t b) { return v[a].start < v[b].start; });
  return LayerStream(std::move(state));
}

void LayerStream::render(float* out, uint64_t first, size_t count, bool cleared) {
  begin_window(out, first, count, cleared);
  finish_window(out, first, count);
}

bool LayerStream::has_filter() const { return state_->filter_at < state_->effects.size(); }

void LayerStream::finish_window(float* out, uint64_t first, size_t count) {
  State& s = *state_;
  for (size_t k = s.filter_at; k < s.effects.size(); ++k) run_effect(s.effects[k], out, first, count);
}

void LayerStream::finish_windows(std::span<LayerStream* const> streams, std::span<float* const> outs,
                                 uint64_t first, std::span<const size_t> counts) {
  // The filters that can run side by side, the lowpass ones first; the rest run on their own.
  EffectStream* together[kSideBySide];
  float* data[kSideBySide];
  size_t lows = 0, highs = 0, shortest = SIZE_MAX;
  std::vector<bool> joined(streams.size(), false);
  for (EffectKind kind : {EffectKind::Lowpass, EffectKind::Highpass}) {
    for (size_t k = 0; k < streams.size() && lows + highs < kSideBySide; ++k) {
      State& s = *streams[k]->state_;
      if (!streams[k]->has_filter() || counts[k] == 0) continue;
      EffectStream& e = s.effects[s.filter_at];
      if (e.kind != kind || !plain_filter_window(e, first, counts[k])) continue;
      together[lows + highs] = &e;
      data[lows + highs] = outs[k];
      (kind == EffectKind::Lowpass ? lows : highs) += 1;
      shortest = std::min(shortest, counts[k]);
      joined[k] = true;
    }
  }
  if (lows + highs >= 2) {
    run_side_by_side(lows, highs, together, data, shortest);
  } else if (lows + highs == 1) {
    shortest = 0;  // one alone runs as it always does
  }
  for (size_t k = 0; k < streams.size(); ++k) {
    State& s = *streams[k]->state_;
    if (s.filter_at >= s.effects.size()) continue;
    size_t from = 0;
    if (joined[k] && shortest > 0) {
      from = shortest;
      if (counts[k] > from) run_effect(s.effects[s.filter_at], outs[k] + 2 * from, first + from, counts[k] - from);
    } else {
      run_effect(s.effects[s.filter_at], outs[k], first, counts[k]);
    }
    for (size_t e = s.filter_at + 1; e < s.effects.size(); ++e) run_effect(s.effects[e], outs[k], first, counts[k]);
  }
}

void LayerStream::begin_window(float* out, uint64_t first, size_t count, bool cleared) {
  State& s = *state_;
  if (!cleared) std::fill_n(out, 2 * count, 0.0f);
  std::vector<PreparedVoice>& voices = s.render.voices;
  const uint64_t end = first + count;
  while (s.next < s.by_start.size() && voices[s.by_start[s.next]].start < end) {
    const size_t index = s.by_start[s.next++];
    s.sounding.insert(std::upper_bound(s.sounding.begin(), s.sounding.end(), index), index);
  }
  // Every frame takes its notes' values in note order, as when each note is added over the whole layer in turn.
  for (const size_t index : s.sounding) add_voice(voices[index], out, first, count);
  std::erase_if(s.sounding, [&](size_t index) {
    PreparedVoice& v = voices[index];
    if (v.start + v.count > end) return false;
    v.stream.reset();  // finished: its pitch and volume points go
    return true;
  });
  for (size_t k = 0; k < s.filter_at; ++k) run_effect(s.effects[k], out, first, count);
}

uint64_t layer_reach_frames(const Layer& layer, const Track& track, const TempoMap& tempo) {
  if (layer.loop_length) {
    const uint64_t frames = seconds_to_frames(beats_to_seconds(tempo, *layer.loop_length));
    return frames > MAX_LAYER_FRAMES ? 0 : frames;
  }
  uint64_t reach = 0;
  const auto note_reach = [&](const Note& note) {
    std::optional<Sound> bare;
    const Sound* sound = sound_for_note(track.sounds, note.sound, bare);
    if (!sound || !sound->voice.text.empty() || (sound->partials.empty() && sound->noise == 0.0f)) return;
    const uint64_t count = saturating_add(note_length_frames(tempo, note), seconds_to_frames(sound->release.seconds));
    const uint64_t end = saturating_add(seconds_to_frames(beats_to_seconds(tempo, note.start)), count);
    if (count > 0 && end <= MAX_LAYER_FRAMES) reach = std::max(reach, end);
  };
  for (const Note& note : layer.notes) note_reach(note);
  for (const MotifUse& use : layer.motif_uses) {
    const auto motif = track.motifs.find(use.motif);
    if (motif == track.motifs.end()) continue;
    const std::vector<MotifNote>& notes = motif->second.notes;
    for (uint64_t i = 0; i < notes.size(); ++i) {
      if (use.trim && (i < use.trim->from || i >= saturating_add(use.trim->from, use.trim->count))) continue;
      const MotifOverride* ov = override_for(use, i);
      if (ov && ov->skip) continue;
      note_reach(motif_note_in_use(use, notes[i], ov));
    }
  }
  return reach;
}

Result<std::vector<float>, RenderError> render_layer(const Layer& layer, const Track& track,
                                                     const std::optional<std::string>& sample_base,
                                                     const TempoMap& tempo) {
  Result<LayerStream, RenderError> stream = LayerStream::prepare(layer, track, sample_base, tempo);
  if (!stream) return stream.error();
  const uint64_t frames = stream.value().frames();
  std::vector<float> buffer(static_cast<size_t>(2 * frames));  // value-initialised: zeros
  for (uint64_t first = 0; first < frames; first += LAYER_WINDOW) {
    const size_t count = static_cast<size_t>(std::min<uint64_t>(LAYER_WINDOW, frames - first));
    stream.value().render(buffer.data() + 2 * first, first, count, true);
  }
  return buffer;
}

}  // namespace corvale
