// Pins the whole-track render of a fixed track that touches every synthesis feature, sample by sample.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

#include "corvale/src/track/player/synth.h"
#include "corvale/src/track/player/track_render.h"
#include "test_util.h"

namespace corvale {
namespace {

// Partials of every kind (built-in, custom, constant and empty waves, a pulse duty, multipliers above and
// below 1), vibrato on a custom wave, tremolo, slides both ways, arpeggios from the sound and from a note,
// noise, distortion, steps, every easing of attack, decay and release, glides, pitch and volume curves, a
// volume ramp, detune and volume jitter, a looping layer cutting its notes, a motif use, effects, and a
// tempo that speeds up from 120 to 150 bpm.
const char* const REFERENCE_TRACK =
    "@tempo 120 150\n"
    "@length 4\n"
    "\n"
    "# Waves\n"
    "## zig\n"
    "0 -1 linear\n"
    "0.3 1 ease-in\n"
    "0.5 0.2 ease-out\n"
    "0.8 -0.4\n"
    "## flat\n"
    "0 0.6\n"
    "## hush\n"
    "\n"
    "# Sounds\n"
    "lead: sine 1, saw@2 0.3, zig@3 0.2, hill@0.5 0.15, hard_square@4 0.1 duty 0.25, vibrato 5.5 0.3 zig, tremolo 4 "
    "0.4, attack 0.05 ease-in, sustain 0.8, release 0.3 linear, detune 0.1, vol-jitter 0.2\n"
    "chip: hard_square 0.6 duty 0.125, triangle@2 0.3, steps 8, arpeggio 0 4 7 rate 12, distortion 2, noise 0.1, slide "
    "-12 0.05, attack 0.01 ease, release 0.2 ease-out, volume 0.5\n"
    "bass: square 1, triangle@2 0.3, flat@3 0.1, hush 0.5, slide 12 0.1, distortion 0.5, decay 0.2 ease, release 0.15 "
    "ease-in, tremolo 3 0.2 saw\n"
    "pluck: triangle 1, sine@2 0.25, attack 0.003 linear, release 0.4 ease-in\n"
    "hat: noise 0.8, attack 0.001, decay 0.03 ease-out, volume 0.3, vol-jitter 0.3\n"
    "\n"
    "# Motifs\n"
    "## run\n"
    "0 0 0.25\n"
    "0.25 4 0.25 glide 3 ease-out\n"
    "0.5 7 0.25\n"
    "0.75 12 0.5 arpeggio 0 12 rate 16\n"
    "\n"
    "# Layers\n"
    "## Lead\n"
    "@pan -0.3\n"
    "@volume 0.6\n"
    "lead 0 0 1.5 glide 2\n"
    "lead 1.5 7 1\n"
    "  pitch 0 -1 ease-out, 0.25 0, 1 0.5 linear\n"
    "  volume 0 0.2, 0.3 1 ease-in, 1 0.4\n"
    "lead 2.5 4 1.5 vol-ramp 0.3 linear\n"
    "## Chip\n"
    "@pan 0.4\n"
    "@root 523.25\n"
    "chip 0 0 0.75\n"
    "chip 1 5 0.5 arpeggio 0 3 7 12 rate 20\n"
    "chip 2 -3 1 volume 0.7\n"
    "## Bass\n"
    "@volume 0.7\n"
    "@effect lowpass 2000\n"
    "bass 0 -24 2\n"
    "bass 2 -19 1.5 glide -5 linear\n"
    "## Loop\n"
    "@loop 1.5\n"
    "@volume 0.45\n"
    "@pan 0.8\n"
    "@effect echo 0.15 0.4 0.3\n"
    "pluck 0 12 0.5\n"
    "pluck 0.5 16 0.5\n"
    "pluck 1 19 1\n"
    "hat 0.25 0 0.1\n"
    "hat 0.75 0 0.1\n"
    "motif run 0 pluck transpose 12\n"
    "## Hats\n"
    "@pan -0.6\n"
    "hat 0 0 0.1\n"
    "hat 0.5 0 0.1\n"
    "hat 1 0 0.2\n"
    "hat 1.5 0 0.1\n"
    "hat 3 0 0.05\n";

// The render as it was pinned: interleaved stereo f32 from render_track.
constexpr const char* FIXTURE = ULVENA_SOURCE_DIR "/corvale/tests/data/reference_render.f32";
constexpr size_t SAMPLES = 183908;  // 91954 frames
// How far a faster synthesis may stray from the pinned render on any sample.
constexpr float TOLERANCE = 1e-5f;

std::vector<float> render_reference() {
  Result<std::vector<float>, RenderError> mix = render_track(test::parse_ok(REFERENCE_TRACK), std::nullopt);
  if (!mix) {
    ADD_FAILURE() << describe(mix.error());
    return {};
  }
  return std::move(mix.value());
}

std::vector<float> read_fixture() {
  std::ifstream in(FIXTURE, std::ios::binary);
  if (!in) {
    ADD_FAILURE() << "cannot read " << FIXTURE;
    return {};
  }
  const std::vector<char> bytes(std::istreambuf_iterator<char>(in), {});
  std::vector<float> samples(bytes.size() / sizeof(float));
  std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
  return samples;
}

TEST(ReferenceRender, LengthLevelAndChosenSamples) {
  const std::vector<float> out = render_reference();
  ASSERT_EQ(out.size(), SAMPLES);
  double sum_of_squares = 0;
  for (float x : out) sum_of_squares += static_cast<double>(x) * x;
  EXPECT_NEAR(std::sqrt(sum_of_squares / static_cast<double>(out.size())), 0.188493741, 1e-6);
  EXPECT_NEAR(test::peak(out), 0.982735574, TOLERANCE);
  const std::pair<size_t, float> chosen[] = {
      {3797, -0.29942438},     {12796, -0.19476974},   {21795, 0.04824619},      {30794, 0.108127773},
      {39793, 0.23955597},     {48792, -0.343115687},  {57791, -0.173035949},    {66790, 0.178426266},
      {75789, -0.169882506},   {84788, 0.214423001},   {93787, -0.295119345},    {102786, -0.129333317},
      {111785, 0.126122177},   {120784, -0.389776736}, {129783, -0.0356523767},  {138782, 0.0773512945},
      {147781, 0.0228837468},  {156780, 0.0406922139}, {165779, -0.00848085247}, {174778, 0.00132050272},
      {183777, 0.000136630828}};
  for (const auto& [index, value] : chosen) EXPECT_NEAR(out[index], value, TOLERANCE) << "sample " << index;
}

TEST(ReferenceRender, EverySampleMatchesThePinnedRender) {
  const std::vector<float> out = render_reference();
  const std::vector<float> pinned = read_fixture();
  ASSERT_EQ(pinned.size(), SAMPLES);
  ASSERT_EQ(out.size(), SAMPLES);
  float worst = 0;
  size_t worst_index = 0;
  for (size_t i = 0; i < SAMPLES; ++i) {
    const float d = std::fabs(out[i] - pinned[i]);
    if (!(d <= worst)) worst = d, worst_index = i;
  }
  EXPECT_LE(worst, TOLERANCE) << "sample " << worst_index << ": " << out[worst_index] << " instead of "
                              << pinned[worst_index];
}

TEST(ReferenceRender, FourAndEightLaneReadsGiveTheSameBits) {
  if (!use_wide_wave_reads(true)) GTEST_SKIP() << "this machine has no AVX2: only the four-lane reads exist";
  const std::vector<float> wide = render_reference();
  use_wide_wave_reads(false);
  const std::vector<float> narrow = render_reference();
  use_wide_wave_reads(true);
  ASSERT_EQ(wide.size(), narrow.size());
  EXPECT_EQ(std::memcmp(wide.data(), narrow.data(), wide.size() * sizeof(float)), 0);
}

}  // namespace
}  // namespace corvale
