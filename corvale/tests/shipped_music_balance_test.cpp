// How the game's music sounds next to itself: every track as loud as the others (integrated loudness), spread
// across both speakers, no track drowned in its bass or muffled, and no lead that folds its harmonics back
// into the highs. Each track is measured in the buffer the music player starts; the meter is checked first.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <numbers>

#include "corvale/src/track/format/imports.h"
#include "test_util.h"

namespace corvale {
namespace {

constexpr double kRate = 44100.0;

// ---- measuring tools ----

// One second-order section, run in double precision.
struct Biquad {
  double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
  double z1 = 0, z2 = 0;
  double operator()(double x) {
    const double y = b0 * x + z1;
    z1 = b1 * x - a1 * y + z2;
    z2 = b2 * x - a2 * y;
    return y;
  }
};

Biquad normalised(double b0, double b1, double b2, double a0, double a1, double a2) {
  return Biquad{b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0};
}

// The K-weighting of loudness meters: a +4 dB shelf above about 1.7 kHz (the head) and a high-pass at about
// 38 Hz, both from their analog definitions so that they fit a 44.1 kHz signal (at 48 kHz they give the
// meter's published coefficients).
std::array<Biquad, 2> k_weighting() {
  double k = std::tan(std::numbers::pi * 1681.974450955533 / kRate);
  double q = 0.7071752369554196;
  const double vh = std::pow(10.0, 3.999843853973347 / 20.0), vb = std::pow(vh, 0.4996667741545416);
  const Biquad shelf = normalised(vh + vb * k / q + k * k, 2 * (k * k - vh), vh - vb * k / q + k * k,
                                  1 + k / q + k * k, 2 * (k * k - 1), 1 - k / q + k * k);
  k = std::tan(std::numbers::pi * 38.13547087602444 / kRate);
  q = 0.5003270373238773;
  const double d = 1 + k / q + k * k;
  const Biquad high_pass{1, -2, 1, 2 * (k * k - 1) / d, (1 - k / q + k * k) / d};
  return {shelf, high_pass};
}

// Integrated loudness in LUFS of interleaved stereo at 44.1 kHz: K-weighted mean squares of 400 ms blocks
// that overlap by 75%, the blocks under -70 LUFS dropped, then those more than 10 LU under the loudness of
// the rest. Minus infinity when no block is left.
double integrated_loudness(const std::vector<float>& stereo) {
  const size_t frames = stereo.size() / 2;
  std::vector<double> power(frames, 0.0);  // sum over both channels of the weighted square
  for (int ch = 0; ch < 2; ++ch) {
    std::array<Biquad, 2> k = k_weighting();
    for (size_t i = 0; i < frames; ++i) {
      const double y = k[1](k[0](stereo[2 * i + ch]));
      power[i] += y * y;
    }
  }
  const size_t block = 17640, hop = 4410;
  std::vector<double> blocks;
  double sum = 0;
  for (size_t i = 0; i < frames; ++i) {
    sum += power[i];
    if (i >= block) sum -= power[i - block];
    if (i + 1 >= block && (i + 1 - block) % hop == 0) blocks.push_back(sum / block);
  }
  auto lufs = [](double mean_square) { return -0.691 + 10.0 * std::log10(mean_square); };
  auto gated_mean = [&](double floor) {
    double total = 0;
    size_t count = 0;
    for (double z : blocks) {
      if (z > 0 && lufs(z) > floor) {
        total += z;
        ++count;
      }
    }
    return count ? total / static_cast<double>(count) : 0.0;
  };
  const double absolute = gated_mean(-70.0);
  if (absolute <= 0) return -std::numeric_limits<double>::infinity();
  const double relative = gated_mean(lufs(absolute) - 10.0);
  return lufs(relative);
}

// Pearson correlation of the left and right channels.
double channel_correlation(const std::vector<float>& stereo) {
  double ll = 0, rr = 0, lr = 0, l = 0, r = 0;
  const double n = static_cast<double>(stereo.size() / 2);
  for (size_t i = 0; i + 1 < stereo.size(); i += 2) {
    l += stereo[i];
    r += stereo[i + 1];
    ll += static_cast<double>(stereo[i]) * stereo[i];
    rr += static_cast<double>(stereo[i + 1]) * stereo[i + 1];
    lr += static_cast<double>(stereo[i]) * stereo[i + 1];
  }
  const double cov = lr - l * r / n, vl = ll - l * l / n, vr = rr - r * r / n;
  return cov / std::sqrt(vl * vr);
}

// Share of the energy (both channels) that a fourth-order Butterworth low- or high-pass at `hz` lets through.
double band_share(const std::vector<float>& stereo, double hz, bool low) {
  double kept = 0, total = 0;
  for (int ch = 0; ch < 2; ++ch) {
    std::array<Biquad, 2> filter;
    const double w = 2 * std::numbers::pi * hz / kRate, cw = std::cos(w);
    const double qs[2] = {0.5411961001461970, 1.3065629648763766};
    for (int s = 0; s < 2; ++s) {
      const double alpha = std::sin(w) / (2 * qs[s]);
      filter[s] = low ? normalised((1 - cw) / 2, 1 - cw, (1 - cw) / 2, 1 + alpha, -2 * cw, 1 - alpha)
                      : normalised((1 + cw) / 2, -(1 + cw), (1 + cw) / 2, 1 + alpha, -2 * cw, 1 - alpha);
    }
    for (size_t i = ch; i < stereo.size(); i += 2) {
      const double x = stereo[i];
      const double y = filter[1](filter[0](x));
      kept += y * y;
      total += x * x;
    }
  }
  return total > 0 ? kept / total : 0.0;
}

double decibels_of_power(double ratio) { return 10.0 * std::log10(ratio); }

// ---- the meter on signals of known loudness ----

std::vector<float> stereo_sine(double hz, double dbfs, double seconds) {
  const double amplitude = std::pow(10.0, dbfs / 20.0);
  const size_t frames = static_cast<size_t>(seconds * kRate);
  std::vector<float> out(2 * frames);
  for (size_t i = 0; i < frames; ++i) {
    out[2 * i] = out[2 * i + 1] = static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * hz * i / kRate));
  }
  return out;
}

std::vector<float> joined(std::initializer_list<std::vector<float>> parts) {
  std::vector<float> out;
  for (const std::vector<float>& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST(LoudnessMeter, ReadsReferenceSignals) {
  // A stereo 1 kHz tone at -23 dBFS reads -23 LUFS; the K-weighting lifts 10 kHz by 3.35 dB against 1 kHz
  // and its high-pass takes 20 Hz down by about 14 dB.
  EXPECT_NEAR(integrated_loudness(stereo_sine(1000, -23, 20)), -23.0, 0.05);
  EXPECT_NEAR(integrated_loudness(stereo_sine(1000, -33, 20)), -33.0, 0.05);
  EXPECT_NEAR(integrated_loudness(stereo_sine(10000, -23, 20)), -19.65, 0.05);
  EXPECT_NEAR(integrated_loudness(stereo_sine(20, -23, 20)), -37.0, 0.1);
  // Silence, a tone under the absolute gate, and anything shorter than one block have no loudness.
  const double none = -std::numeric_limits<double>::infinity();
  EXPECT_EQ(integrated_loudness(std::vector<float>(2 * 441000, 0.0f)), none);
  EXPECT_EQ(integrated_loudness(stereo_sine(1000, -75, 10)), none);
  EXPECT_EQ(integrated_loudness(stereo_sine(1000, -23, 0.39)), none);
  EXPECT_NEAR(integrated_loudness(stereo_sine(1000, -23, 0.41)), -23.0, 0.05);
}

TEST(LoudnessMeter, GatesQuietPassages) {
  // 60 s at -23 dBFS between two 10 s passages at a lower level. Those under -70 LUFS never count; the rest
  // set a relative gate 10 LU under their own loudness (here about -34.2 LUFS): a passage at -35 falls under
  // it, one at -33 counts and pulls the reading down to the mean power of the whole.
  const double counted = 10 * std::log10((60 * std::pow(10.0, -2.3) + 20 * std::pow(10.0, -3.3)) / 80);
  const std::pair<double, double> cases[] = {{-72, -23.0}, {-36, -23.0}, {-35, -23.0}, {-33, counted}};
  for (const auto& [quiet_dbfs, expected] : cases) {
    const std::vector<float> quiet = stereo_sine(1000, quiet_dbfs, 10);
    EXPECT_NEAR(integrated_loudness(joined({quiet, stereo_sine(1000, -23, 60), quiet})), expected, 0.05)
        << quiet_dbfs;
  }
}

TEST(BalanceMeters, ReadCorrelationAndBands) {
  const std::vector<float> centre = stereo_sine(440, -20, 2);
  EXPECT_NEAR(channel_correlation(centre), 1.0, 1e-9);
  std::vector<float> apart = centre;
  for (size_t i = 1; i < apart.size(); i += 4) apart[i] = -apart[i];  // right channel: every other frame flipped
  EXPECT_LT(std::fabs(channel_correlation(apart)), 0.05);
  std::vector<float> opposite = centre;
  for (size_t i = 1; i < opposite.size(); i += 2) opposite[i] = -opposite[i];
  EXPECT_NEAR(channel_correlation(opposite), -1.0, 1e-9);

  // A tone an octave inside a band keeps nearly all of its energy there, an octave outside little of it.
  EXPECT_GT(band_share(stereo_sine(50, -20, 2), 100, true), 0.9);
  EXPECT_LT(band_share(stereo_sine(200, -20, 2), 100, true), 0.1);
  EXPECT_GT(band_share(stereo_sine(18000, -20, 2), 9000, false), 0.9);
  EXPECT_LT(band_share(stereo_sine(4500, -20, 2), 9000, false), 0.1);
}

// ---- the shipped tracks ----

const auto& TRACKS = test::SHIPPED_TRACKS;
using test::read_source_file;
using test::track_path;

Track load_shipped(const std::string& name) {
  Result<Track, std::string> t = load_track(track_path(name), read_source_file, nullptr);
  EXPECT_TRUE(t.ok()) << (t.ok() ? "" : t.error());
  return t.ok() ? std::move(t.value()) : Track{};
}

// The buffer the music player starts for a track, rendered once per test run.
const std::vector<float>& played_mix(const std::string& name) {
  static std::map<std::string, std::vector<float>> cache;
  auto it = cache.find(name);
  if (it != cache.end()) return it->second;
  Result<std::vector<float>, RenderError> mix = render_track(load_shipped(name), path_folder(track_path(name)));
  EXPECT_TRUE(mix.ok()) << name << ": " << (mix.ok() ? "" : describe(mix.error()));
  return cache.emplace(name, mix.ok() ? std::move(mix.value()) : std::vector<float>{}).first->second;
}

// One layer of a track alone, at its layer volume.
std::vector<float> layer_alone(const std::string& track_name, const std::string& layer_name) {
  Track track = load_shipped(track_name);
  for (Layer& layer : track.layers) layer.mute = layer.name != layer_name;
  Result<std::vector<float>, RenderError> mix = render_track(track, path_folder(track_path(track_name)));
  EXPECT_TRUE(mix.ok()) << track_name << ": " << (mix.ok() ? "" : describe(mix.error()));
  return mix.ok() ? std::move(mix.value()) : std::vector<float>{};
}

// The level of the last 10 ms of a mix against the 240 ms before them, in dB (what the loop-point test checks).
double loop_end_dip(const std::vector<float>& stereo) {
  auto power = [&](size_t from, size_t to) {
    double sum = 0;
    for (size_t i = 2 * from; i < 2 * to; ++i) sum += static_cast<double>(stereo[i]) * stereo[i];
    return sum / static_cast<double>(2 * (to - from));
  };
  const size_t frames = stereo.size() / 2;
  return decibels_of_power(power(frames - 441, frames) / power(frames - 11025, frames - 441));
}

// Every level's music plays at one loudness, so that a door never makes the music jump: each track sits
// within 1 LU of the target, so no two differ by more than 2 LU.
constexpr double kTargetLoudness = -17.5;

TEST(ShippedMusicBalance, EveryTrackPlaysAtOneLoudness) {
  for (const char* name : TRACKS) {
    const std::vector<float>& mix = played_mix(name);
    const double loudness = integrated_loudness(mix);
    std::printf("%-17s %6.1f LUFS  loop end %5.1f dB  correlation %.2f  below 100 Hz %4.1f%%  above 9 kHz %6.1f dB\n",
                name, loudness, loop_end_dip(mix), channel_correlation(mix), 100 * band_share(mix, 100, true),
                decibels_of_power(band_share(mix, 9000, false)));
    EXPECT_NEAR(loudness, kTargetLoudness, 1.0) << name;
  }
}

// Every track spreads its instruments across the two speakers instead of playing them all from the middle.
TEST(ShippedMusicBalance, EveryTrackIsStereo) {
  for (const char* name : TRACKS) EXPECT_LT(channel_correlation(played_mix(name)), 0.9) << name;
}

// The bass and drones carry a track without swallowing it: less than half of any track's energy lies below
// 100 Hz, and the desert's drone leaves its plucked and blown melody well on top.
TEST(ShippedMusicBalance, LowEndLeavesRoomForTheTune) {
  for (const char* name : TRACKS) {
    const double low = band_share(played_mix(name), 100, true);
    EXPECT_LT(low, std::string(name) == "sand_kingdom" ? 0.4 : 0.5) << name;
  }
}

// The sunny beach glitters: its harp, marimba and surf reach into the highs (an underwater lowpass on every
// layer leaves under a hundred-thousandth of the energy above 9 kHz).
TEST(ShippedMusicBalance, BeachMusicIsBright) {
  const std::vector<float>& mix = played_mix("aqua_kingdom");
  std::printf("aqua_kingdom above 9 kHz %.1f dB, above 5 kHz %.1f dB\n", decibels_of_power(band_share(mix, 9000, false)),
              decibels_of_power(band_share(mix, 5000, false)));
  EXPECT_GT(decibels_of_power(band_share(mix, 9000, false)), -40.0);
  EXPECT_GT(decibels_of_power(band_share(mix, 5000, false)), -30.0);
}

// A pulse wave read from a table at a high pitch folds its upper harmonics back below the Nyquist frequency,
// a whistle that no filter after it can remove; the candy lead keeps its energy above 9 kHz far under its
// tone.
TEST(ShippedMusicBalance, ChipLeadDoesNotAlias) {
  const std::vector<float> lead = layer_alone("sweet_kingdom", "Lead");
  ASSERT_FALSE(lead.empty());
  std::printf("sweet_kingdom Lead above 9 kHz %.1f dB\n", decibels_of_power(band_share(lead, 9000, false)));
  EXPECT_LT(decibels_of_power(band_share(lead, 9000, false)), -30.0);
}

}  // namespace
}  // namespace corvale
