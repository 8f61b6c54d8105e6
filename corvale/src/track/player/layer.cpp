// Layer rendering: pan, tuning, loop bound, notes, motif uses with trims and overrides, effects.
#include "corvale/src/track/player/layer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <set>
#include <string>

#if defined(__linux__)
#include <sys/mman.h>
#endif
#include <numbers>

#include "corvale/src/track/song/curve.h"

namespace corvale {
namespace {

// A layer buffer is tens of megabytes touched for the first time; on Linux, huge pages make that
// first touch hundreds of times fewer page faults. Only a hint: the contents are not affected.
void advise_huge_pages(void* data, size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr uintptr_t huge = uintptr_t{2} << 20;
  const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + huge - 1) & ~(huge - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(huge - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
  (void)data, (void)bytes;
#endif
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
  std::vector<float> buffer;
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
    std::optional<RenderError> err = render_note(track, buffer, note, tuning, layer.root, tempo, gains.first,
                                                 gains.second, loop_frames, sample_base, samples, tables);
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
  constexpr size_t kPieces = 4;
  const size_t frames = buffer.size() / 2;
  float* data = buffer.data();
  float y[kPieces][2] = {}, prev[kPieces][2] = {};
  if (frames < kPieces * 4096) {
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
        for (size_t k = 0; k < run; ++k) {
          const float dl = l[k], dr = r[k];
          l[k] = fb * dl + x[2 * k];
          r[k] = fb * dr + x[2 * k + 1];
          x[2 * k] = (1.0f - m) * x[2 * k] + m * dl;
          x[2 * k + 1] = (1.0f - m) * x[2 * k + 1] + m * dr;
        }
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
      for (size_t f = 0; f < frames; ++f) {
        const float gain = (1.0f - g) + g * (0.5f + 0.5f * std::sin(phase));
        buffer[2 * f] *= gain;
        buffer[2 * f + 1] *= gain;
        phase += step;
      }
      break;
    }
    case EffectKind::Bitcrusher: {
      const int bits = std::clamp<int>(effect.bits, 1, 16);
      const float q = std::exp2(static_cast<float>(bits));
      for (float& x : buffer) x = std::round(x * q) / q;
      break;
    }
  }
}

Result<std::vector<float>, RenderError> render_layer(const Layer& layer, const Track& track,
                                                     const std::optional<std::string>& sample_base,
                                                     const TempoMap& tempo) {
  LayerRender r{track, layer, tempo, sample_base, pan_gains(layer.pan), std::nullopt, {}, {}, {}, false, {}};
  const Tuning& layer_tuning = tuning_named(track, layer.tuning, default_tuning());
  if (layer.loop_length) {
    const uint64_t frames = seconds_to_frames(beats_to_seconds(tempo, *layer.loop_length));
    if (frames > MAX_LAYER_FRAMES) return RenderError{RenderErrorKind::LayerTooLong, layer.name, ""};
    if (RenderBudget* budget = current_render_budget()) {
      if (auto err = budget->charge_frames(frames)) return r.named(*err);
    }
    r.loop_frames = frames;
    // The buffer ends exactly one loop long: allocate and clear it once instead of growing it note by note.
    r.buffer.reserve(2 * frames);
    advise_huge_pages(r.buffer.data(), r.buffer.capacity() * sizeof(float));
    r.buffer.resize(2 * frames);  // value-initialised: zeros, cleared like memset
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
  if (r.loop_frames && r.buffer.size() < 2 * *r.loop_frames) r.buffer.resize(2 * *r.loop_frames, 0.0f);
  if (RenderBudget* budget = current_render_budget(); budget && !layer.effects.empty()) {
    // Each effect is one pass over the whole buffer (an empty one still costs a pass): all of them are charged
    // before the first runs.
    const uint64_t frames = std::max<uint64_t>(r.buffer.size() / 2, 1);
    const uint64_t count = layer.effects.size();
    const uint64_t work = frames > UINT64_MAX / count ? UINT64_MAX : frames * count;
    if (auto err = budget->charge_effect_frames(work)) return r.named(*err);
  }
  for (const Effect& effect : layer.effects) apply_effect(r.buffer, effect);
  return std::move(r.buffer);
}

}  // namespace corvale
