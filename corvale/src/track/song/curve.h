// Curves of a track: points and relative segments, the conversions between them, easing and lookup.
#pragma once

#include <span>
#include <utility>
#include <vector>

#include "corvale/src/track/song/track.h"

namespace corvale {

// The eased fraction of g in 0..1.
float ease(Easing easing, float g);

// Points over a length in beats → (segments, final segment).
std::pair<std::vector<CurveSegment>, CurveSegment> curve_segments_from_points(std::span<const CurvePoint> points,
                                                                              float length);

// A pitch path → points with x in 0..1 and y relative to the path's start.
std::vector<CurvePoint> curve_points_from_segments(std::span<const CurveSegment> segments,
                                                   const CurveSegment& final_segment);

// Replace a note's pitch path by points spread over the note's current length.
void set_note_curve(NoteBody& note, std::span<const CurvePoint> points);

// The value of a list of points at position u (no point gives 0; beyond the ends the end values).
float curve_value_at(std::span<const CurvePoint> points, float u);

}  // namespace corvale
