// Note envelopes: attack, decay and release levels and the easing curves, a block of frames at a time.
#include "corvale/src/track/player/envelope.h"

#include <algorithm>

#include "corvale/src/track/song/numeric.h"

namespace corvale {
namespace {

// sin x for x in [0, π/2] by its Taylor series in double, within 1e-9 (the first term left out, x^15/15!, is
// below 7e-10 there).
double sine_quadrant(double x) {
  const double x2 = x * x;
  return x * (1 + x2 * (-1.0 / 6 +
                        x2 * (1.0 / 120 +
                              x2 * (-1.0 / 5040 + x2 * (1.0 / 362880 + x2 * (-1.0 / 39916800 + x2 / 6227020800.0))))));
}

}  // namespace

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

float Envelope::at_any(uint64_t n) const {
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

namespace {

// The level of a decay or release frame: 1 - first/whole, at least 0, eased, for the frames first, first + 1, ...
// of a stage of `stage` frames (first + count below 2^52).
void falling_levels(uint64_t first, uint64_t stage, Easing easing, float* out, size_t count) {
  frame_ratios(first, count, frames_to_float(stage), out);
  for (size_t b = 0; b < count; ++b) {
    const float g = 1.0f - out[b];
    out[b] = 0.0f < g ? g : 0.0f;
  }
  envelope_ease(easing, out, count);
}

// Levels of frames first, first + 1, ... of a stage from its made levels, the last one past its end.
void made_levels(const std::vector<float>& levels, uint64_t first, float* out, size_t count) {
  const uint64_t last = levels.size() - 1;
  for (size_t b = 0; b < count; ++b) out[b] = levels[static_cast<size_t>(std::min<uint64_t>(first + b, last))];
}

}  // namespace

EnvelopeLevels make_envelope_levels(const Envelope& env) {
  EnvelopeLevels made;
  made.attack.resize(static_cast<size_t>(env.attack));
  frame_ratios(0, made.attack.size(), frames_to_float(env.attack), made.attack.data());
  envelope_ease(env.attack_easing, made.attack.data(), made.attack.size());
  if (env.decay != 0) {
    made.decay.resize(static_cast<size_t>(env.decay) + 1);
    falling_levels(0, env.decay, env.decay_easing, made.decay.data(), made.decay.size());
  }
  if (env.release != 0) {
    made.release.resize(static_cast<size_t>(env.release) + 1);
    falling_levels(0, env.release, env.release_easing, made.release.data(), made.release.size());
  }
  return made;
}

void Envelope::fill(uint64_t n0, size_t count, float* out) const {
  float a[VOICE_BLOCK], d[VOICE_BLOCK], r[VOICE_BLOCK];
  std::fill_n(a, count, 1.0f);
  if (n0 < attack) {
    const size_t k = static_cast<size_t>(std::min<uint64_t>(count, attack - n0));
    if (levels) {
      std::copy_n(levels->attack.begin() + static_cast<ptrdiff_t>(n0), k, a);
    } else {
      const float whole = frames_to_float(attack);
      frame_ratios(n0, k, whole, a);
      envelope_ease(attack_easing, a, k);
    }
  }
  std::fill_n(d, count, 1.0f);
  if (decay != 0) {
    // The frames with n + decay > length.
    const uint64_t first = decay > length ? 0 : length - decay + 1;
    const size_t from = static_cast<size_t>(std::min<uint64_t>(count, first > n0 ? first - n0 : 0));
    if (levels) {
      made_levels(levels->decay, n0 + from + decay - length, d + from, count - from);
    } else {
      falling_levels(n0 + from + decay - length, decay, decay_easing, d + from, count - from);
    }
  }
  if (release != 0) {
    // d · r, with r = 1 (so d itself) before the note's end.
    const size_t from = static_cast<size_t>(std::min<uint64_t>(count, length > n0 ? length - n0 : 0));
    if (levels) {
      made_levels(levels->release, n0 + from - length, r + from, count - from);
    } else {
      falling_levels(n0 + from - length, release, release_easing, r + from, count - from);
    }
    for (size_t b = from; b < count; ++b) d[b] = d[b] * r[b];
  }
  // std::min(a, d) is d only when d < a.
  for (size_t b = 0; b < count; ++b) out[b] = (d[b] < a[b] ? d[b] : a[b]) * sustain;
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

}  // namespace corvale
