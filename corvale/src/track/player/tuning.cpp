// Tuning and tempo maths: scale degrees to frequency ratios, beats to seconds and note lengths to frames.
#include "corvale/src/track/player/tuning.h"

#include <cmath>
#include <vector>

#include "corvale/src/track/song/numeric.h"

namespace corvale {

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

}  // namespace corvale
