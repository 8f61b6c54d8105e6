// Curve conversions and lookup shared by the parser and the note renderer.
#include "corvale/src/track/song/curve.h"

#include <cmath>
#include <numbers>

namespace corvale {

// The three shapes all take 0 to 0 and 1 to 1. At g = 0.5 the in-and-out shape gives 0.5, ease-in
// alone about 0.29 and ease-out alone about 0.71.
float ease(Easing easing, float g) {
  constexpr float pi = std::numbers::pi_v<float>;
  if (easing.ease_in && easing.ease_out) return (1.0f - std::cos(pi * g)) / 2.0f;
  if (easing.ease_in) return 1.0f - std::cos(pi * g / 2.0f);
  if (easing.ease_out) return std::sin(pi * g / 2.0f);
  return g;
}

std::pair<std::vector<CurveSegment>, CurveSegment> curve_segments_from_points(std::span<const CurvePoint> points,
                                                                              float length) {
  std::vector<CurveSegment> segments;
  float b = 0;
  if (!points.empty()) {
    const CurvePoint& p0 = points[0];
    // Segments hold changes relative to the path's start, so a first point off zero becomes a
    // zero-length jump to its y; a NaN y takes this branch too.
    if (!(p0.y == 0.0f)) segments.push_back({p0.y, 0.0f, EASE_LINEAR});
    b = p0.x * length;
    // A first point after x = 0 holds the start flat until that point.
    if (b > 0) segments.push_back({0.0f, b, EASE});
    for (size_t k = 1; k < points.size(); ++k) {
      const CurvePoint& prev = points[k - 1];
      const CurvePoint& pk = points[k];
      // Each segment eases with the easing of the point it leaves.
      segments.push_back({pk.y - prev.y, pk.x * length - prev.x * length, prev.easing});
      b = pk.x * length;
    }
  }
  // This flat tail reaches the full length, and it also ensures there is a segment to pop as
  // final. Example: points (0,0) and (1,2) over 4 beats leave no earlier segments and give final
  // {change 2, duration 4}.
  if (length > b || segments.empty()) segments.push_back({0.0f, length - b, EASE});
  CurveSegment final_segment = segments.back();
  segments.pop_back();
  return {std::move(segments), final_segment};
}

std::vector<CurvePoint> curve_points_from_segments(std::span<const CurveSegment> segments,
                                                   const CurveSegment& final_segment) {
  std::vector<CurvePoint> points;
  if (segments.empty() && final_segment.change == 0.0f) return points;
  float sum = 0;
  for (const CurveSegment& s : segments) sum += s.duration;
  const float total = final_segment.duration + sum;
  float c = 0;
  float d = 0;
  auto emit = [&](const CurveSegment& piece) {
    points.push_back({total > 0 ? d / total : 0.0f, c, piece.easing});
    c += piece.change;
    d += piece.duration;
  };
  for (const CurveSegment& s : segments) emit(s);
  emit(final_segment);
  points.push_back({total > 0 ? d / total : 0.0f, c, EASE_LINEAR});
  // A leading zero-length jump puts a second point at x = 0, so the first point is dropped and the
  // jump's target becomes the starting value.
  if (points.size() >= 2 && points[1].x == 0.0f) points.erase(points.begin());
  return points;
}

void set_note_curve(NoteBody& note, std::span<const CurvePoint> points) {
  auto [segments, final_segment] = curve_segments_from_points(points, note_length(note));
  note.segments = std::move(segments);
  note.final_segment = final_segment;
}

float curve_value_at(std::span<const CurvePoint> points, float u) {
  if (points.empty()) return 0.0f;
  if (points.size() == 1) return points[0].y;
  if (u <= points[0].x) return points[0].y;
  for (size_t k = 0; k + 1 < points.size(); ++k) {
    // The first point whose x exceeds u closes the interval, so at a point's own x the curve
    // already takes that point's value.
    if (u < points[k + 1].x) {
      const float width = points[k + 1].x - points[k].x;
      const float g = width > 0 ? (u - points[k].x) / width : 1.0f;
      return points[k].y + (points[k + 1].y - points[k].y) * ease(points[k].easing, g);
    }
  }
  return points.back().y;
}

}  // namespace corvale
