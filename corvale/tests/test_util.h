// Helpers for the music package tests: parsing fixtures, rendering one layer, measuring rendered audio.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvale/src/track/format/parser.h"
#include "corvale/src/track/player/layer.h"
#include "corvale/src/track/player/track_render.h"

namespace corvale::test {

inline Track parse_ok(const std::string& text) {
  Result<Track, ParseError> r = parse_track(text);
  if (!r) {
    ADD_FAILURE() << "line " << r.error().line << ": " << r.error().message << "\n" << text;
    return Track{};
  }
  return std::move(r.value());
}

// Renders layer `index` of a parsed text with the track's own tempo map.
inline std::vector<float> render_layer_of(const Track& track, size_t index = 0) {
  Result<std::vector<float>, RenderError> r =
      render_layer(track.layers.at(index), track, std::nullopt, tempo_map_for(track));
  if (!r) {
    ADD_FAILURE() << describe(r.error());
    return {};
  }
  return std::move(r.value());
}

inline std::vector<float> channel(const std::vector<float>& stereo, int ch) {
  std::vector<float> out;
  for (size_t i = ch; i < stereo.size(); i += 2) out.push_back(stereo[i]);
  return out;
}

inline float peak(const std::vector<float>& samples, size_t from = 0, size_t to = SIZE_MAX) {
  float p = 0;
  for (size_t i = from; i < std::min(to, samples.size()); ++i) p = std::max(p, std::fabs(samples[i]));
  return p;
}

// Upward zero crossings (fractional frame positions) within [from, to).
inline std::vector<double> rising_crossings(const std::vector<float>& s, size_t from, size_t to) {
  std::vector<double> out;
  for (size_t i = std::max<size_t>(from, 1); i < std::min(to, s.size()); ++i) {
    if (s[i - 1] < 0 && s[i] >= 0) out.push_back(static_cast<double>(i - 1) + s[i - 1] / (s[i - 1] - s[i]));
  }
  return out;
}

// The mean frequency of a mono signal within [from, to), from its rising zero crossings.
inline double frequency(const std::vector<float>& s, size_t from, size_t to) {
  const std::vector<double> c = rising_crossings(s, from, to);
  if (c.size() < 2) return 0;
  return (c.size() - 1) * 44100.0 / (c.back() - c.front());
}

// The shipped tracks, and how the tests read them: the game's asset paths, answered from the source tree.
inline const char* const SHIPPED_TRACKS[] = {"title",          "ulvena",        "leaf_kingdom",
                                              "twilight_kingdom", "sweet_kingdom", "shiver_kingdom",
                                              "sand_kingdom",   "heat_kingdom",  "aqua_kingdom"};

inline std::optional<std::vector<uint8_t>> read_source_file(std::string_view path) {
  std::ifstream in(std::string(ULVENA_SOURCE_DIR) + "/" + std::string(path), std::ios::binary);
  if (!in) return std::nullopt;
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline std::string track_path(const std::string& name) { return "assets/music/" + name + ".track"; }

}  // namespace corvale::test
