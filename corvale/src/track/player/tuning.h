// Tuning and tempo maths: degrees of a tuning as frequency ratios, and beats as seconds and frames along a
// track's tempo curve.
#pragma once

#include <cstdint>

#include "corvale/src/track/song/track.h"

namespace corvale {

// The tempo curve of a track: start tempo, end/start ratio, song length in beats.
struct TempoMap {
  float tempo = 120.0f;  // beats per minute at beat 0
  float ratio = 1.0f;
  float length = 1.0f;  // beats
};

// The frequency ratio of a scale degree (fractional degrees bend geometrically towards the next step).
float degree_ratio(const Tuning& tuning, float degree);
// The time of a beat when the tempo changes exponentially from the start tempo to ratio times it at the end.
float beats_to_seconds(const TempoMap& map, float beat);
// The whole length of a note in frames, from the tempo map; 0 when the span is negative or not finite.
uint64_t note_length_frames(const TempoMap& tempo, const Note& note);

}  // namespace corvale
