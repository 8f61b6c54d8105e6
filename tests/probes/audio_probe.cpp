// audio-probe: explains a raw capture of the game's audio output as music gains plus sound effects, and measures both.
//
// usage: audio-probe CAPTURE RATE CHANNELS TITLE_TRACK [LEVEL_TRACK]
//
// The capture is raw interleaved f32 frames, as SDL's disk audio driver writes them. The tracks are rendered
// here as the game renders them and converted to the capture's format by the game's own converter, so that the
// capture reads as a(t) x title track + b(t) x level track + sound effects. The gains a and b are fitted over
// short blocks, with the mixer's volume ramps; what the music leaves unexplained is scanned for sound effects,
// which are then measured against the menu sounds (a decaying tone of unknown pitch, the two-step confirm
// jingle). With the title track alone it measures the capture's last quarter second instead, to follow a
// capture still being written. Prints "name value" lines.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "corvale/corvale.h"
#include "src/audio/music.h"
#include "src/audio/source.h"
#include "src/audio/track_loader.h"
#include "src/base/assets.h"

namespace {

using ulvena::AudioSource;

[[noreturn]] void die(const std::string& reason) {
  std::fprintf(stderr, "audio-probe: %s\n", reason.c_str());
  std::exit(1);
}

struct Capture {
  std::vector<float> samples;  // interleaved
  uint32_t rate = 0;
  uint16_t channels = 0;
  size_t frames = 0;
};

// Pulls up to `frames` frames of `source`; the rest stays silent.
std::vector<float> pull(AudioSource& source, size_t frames, uint16_t channels) {
  std::vector<float> out(frames * channels, 0.0f);
  size_t done = 0;
  while (done < frames) {
    size_t got = source.read(out.data() + done * channels, std::min<size_t>(frames - done, 4096));
    if (got == 0) break;
    done += got;
  }
  return out;
}

// The named track as the game's music player hands it to the mixer: mixed, soft-clipped, repeated when it loops,
// converted to the capture's format. Unit gain.
std::vector<float> render_music(const ulvena::TrackLoader& load, const std::string& name, const Capture& c) {
  std::optional<ulvena::TrackRenderJob> job = load(name);
  if (!job || !*job) die("cannot read the track " + name);
  std::optional<ulvena::RenderedTrack> rendered = (*job)();
  if (!rendered) die("cannot render the track " + name);
  auto mix = std::make_shared<const std::vector<float>>(ulvena::mix_rendered_track(*rendered));
  if (mix->empty()) die("the track " + name + " renders to silence");
  auto source = ulvena::convert_source(ulvena::make_buffer_source(mix, 2, ulvena::kMusicSampleRate, rendered->repeats),
                                       c.rate, c.channels);
  return pull(*source, c.frames, c.channels);
}

// A Tone as a mixer source (one channel at 44,100 Hz), as the game sends its tone effects.
struct ToneSource final : AudioSource {
  corvale::waveform::Tone tone;
  explicit ToneSource(corvale::waveform::Tone t) : tone(t) {}
  uint16_t channels() const override { return 1; }
  uint32_t sample_rate() const override { return 44100; }
  size_t read(float* out, size_t frames) override { return corvale::waveform::fill(tone, out, frames); }
  std::optional<std::string> try_seek(double) override { return corvale::waveform::seek_error(tone); }
  const char* type_name() const override { return "corvale::waveform::Tone"; }
};

// The first `frames` frames of a unit-amplitude tone at `hz` decaying by 0.9 a sample (the menu move sound's
// shape), converted to one channel at `rate`.
std::vector<float> tone_template(float hz, uint32_t rate, size_t frames) {
  corvale::waveform::Tone tone{1984, 0.0f, hz, 0.0f, 1.0f, 0.9f, 44100};
  auto source = ulvena::convert_source(std::make_unique<ToneSource>(tone), rate, 1);
  return pull(*source, frames, 1);
}

// The amplitude of `hz` in x[begin, end) (rectangular window).
double goertzel(const std::vector<float>& x, size_t begin, size_t end, double hz, uint32_t rate) {
  end = std::min(end, x.size());
  if (end <= begin) return 0.0;
  double w = 2.0 * std::numbers::pi * hz / rate, k = 2.0 * std::cos(w), s1 = 0.0, s2 = 0.0;
  for (size_t i = begin; i < end; ++i) {
    double s = x[i] + k * s1 - s2;
    s2 = s1;
    s1 = s;
  }
  double power = s1 * s1 + s2 * s2 - k * s1 * s2;
  return 2.0 * std::sqrt(std::max(power, 0.0)) / static_cast<double>(end - begin);
}

// The mean of every channel, frame by frame, averaged over `step` frames.
std::vector<float> mono(const std::vector<float>& samples, uint16_t channels, size_t step) {
  size_t frames = samples.size() / channels;
  std::vector<float> out(frames / step, 0.0f);
  for (size_t i = 0; i < out.size(); ++i) {
    double sum = 0.0;
    for (size_t f = i * step; f < (i + 1) * step; ++f)
      for (uint16_t ch = 0; ch < channels; ++ch) sum += samples[f * channels + ch];
    out[i] = static_cast<float>(sum / (step * channels));
  }
  return out;
}

double correlation(const float* a, const float* b, size_t n) {
  double ab = 0.0, aa = 0.0, bb = 0.0;
  for (size_t i = 0; i < n; ++i) {
    ab += static_cast<double>(a[i]) * b[i];
    aa += static_cast<double>(a[i]) * a[i];
    bb += static_cast<double>(b[i]) * b[i];
  }
  return aa > 0.0 && bb > 0.0 ? ab / std::sqrt(aa * bb) : 0.0;
}

// The capture frame where the reference's first frame sits: the offset in [lo, hi] whose reference best matches
// capture frames [w0, w0 + len), first on a 16-fold decimated mono signal, then frame-exact. The normalised
// correlation of the match goes to `score`.
size_t align(const Capture& c, const std::vector<float>& ref, size_t w0, size_t len, size_t lo, size_t hi,
             double& score) {
  constexpr size_t kStep = 16;
  hi = std::min(hi, w0);
  if (lo > hi || w0 + len > c.frames) die("no room to align a track in the capture");
  std::vector<float> cm = mono(c.samples, c.channels, kStep), rm = mono(ref, c.channels, kStep);
  size_t cw0 = w0 / kStep, clen = len / kStep;
  size_t best = lo;
  double best_score = -2.0;
  for (size_t o = lo / kStep; o <= hi / kStep; ++o) {
    double s = correlation(cm.data() + cw0, rm.data() + (cw0 - o), clen);
    if (s > best_score) best_score = s, best = o * kStep;
  }
  size_t fine_lo = best > lo + 2 * kStep ? best - 2 * kStep : lo;
  size_t fine_hi = std::min(hi, best + 3 * kStep);
  best_score = -2.0;
  for (size_t o = fine_lo; o <= fine_hi; ++o) {
    double s = correlation(c.samples.data() + w0 * c.channels, ref.data() + (w0 - o) * c.channels, len * c.channels);
    if (s > best_score) best_score = s, best = o;
  }
  score = best_score;
  return best;
}

// The mixer takes a player's new volume only at the start of one of its chunks (512 frames, counted from the
// device's first frame) and ramps to it by a fixed step per frame. Blocks of half a chunk therefore hold one
// target gain per track each, reached after a short ramp from the gain the block before ended on.
constexpr size_t kBlockFrames = 256;

struct Fit {
  size_t block = kBlockFrames;
  double step = 0;         // the mixer's ramp step per frame
  std::vector<double> a;   // target gain of the title track, per block
  std::vector<double> b;   // target gain of the level track, per block
  std::vector<double> a0;  // gains applied just before each block
  std::vector<double> b0;
  std::vector<float> rest;  // what the music leaves unexplained, mono (mean of the first two channels)
};

// The gain applied `i` frames into a ramp from g0 towards target (the first frame already moves one step).
double ramp(double g0, double target, double step, size_t i) {
  double moved = step * static_cast<double>(i + 1);
  return target > g0 ? std::min(target, g0 + moved) : std::max(target, g0 - moved);
}

size_t ramp_frames(double g0, double target, double step) {
  return static_cast<size_t>(std::ceil(std::fabs(target - g0) / step));
}

// The two tracks placed where their players started (silent before), against the capture.
struct Music {
  const Capture& c;
  const std::vector<float>& title;
  size_t title_at;
  const std::vector<float>& level;
  size_t level_at;
  float title_sample(size_t f, uint16_t j) const {
    return f >= title_at ? title[(f - title_at) * c.channels + j] : 0.0f;
  }
  float level_sample(size_t f, uint16_t j) const {
    return f >= level_at ? level[(f - level_at) * c.channels + j] : 0.0f;
  }
};

// What block k's gains leave of the capture, as the mean of the first two channels (effects are sent to both).
void explain_block(const Music& m, Fit& fit, size_t k) {
  const Capture& c = m.c;
  const uint16_t used = std::min<uint16_t>(c.channels, 2);
  const size_t f0 = k * fit.block;
  for (size_t f = f0; f < std::min(c.frames, f0 + fit.block); ++f) {
    double ga = ramp(fit.a0[k], fit.a[k], fit.step, f - f0), gb = ramp(fit.b0[k], fit.b[k], fit.step, f - f0);
    double r = 0;
    for (uint16_t j = 0; j < used; ++j)
      r += c.samples[f * c.channels + j] - ga * m.title_sample(f, j) - gb * m.level_sample(f, j);
    fit.rest[f] = static_cast<float>(r / used);
  }
}

// Least squares over block k's frames from `skip` on: capture = a x title + b x level.
void solve_block(const Music& m, Fit& fit, size_t k, size_t skip) {
  const Capture& c = m.c;
  double tt = 0, tu = 0, uu = 0, xt = 0, xu = 0;
  for (size_t f = k * fit.block + skip; f < std::min(c.frames, (k + 1) * fit.block); ++f)
    for (uint16_t j = 0; j < c.channels; ++j) {
      double x = c.samples[f * c.channels + j], t = m.title_sample(f, j), u = m.level_sample(f, j);
      tt += t * t, tu += t * u, uu += u * u, xt += x * t, xu += x * u;
    }
  double a = 0, b = 0, det = tt * uu - tu * tu;
  if (tt > 1e-9 && uu > 1e-9 && det > 1e-12 * tt * uu) {
    a = (xt * uu - xu * tu) / det;
    b = (xu * tt - xt * tu) / det;
  } else if (tt > 1e-9) {
    a = xt / tt;
  } else if (uu > 1e-9) {
    b = xu / uu;
  }
  fit.a[k] = a;
  fit.b[k] = b;
}

// Sets every block's starting gains from the block before, and what the music leaves.
void explain_all(const Music& m, Fit& fit) {
  double ga = 0, gb = 0;  // players start silent
  for (size_t k = 0; k < fit.a.size(); ++k) {
    fit.a0[k] = ga;
    fit.b0[k] = gb;
    explain_block(m, fit, k);
    ga = ramp(ga, fit.a[k], fit.step, fit.block - 1);
    gb = ramp(gb, fit.b[k], fit.step, fit.block - 1);
  }
}

Fit fit_gains(const Music& m) {
  const Capture& c = m.c;
  Fit fit;
  fit.step = 1.0 / std::max(1.0, static_cast<double>(ulvena::kVolumeRampSeconds) * c.rate);
  size_t blocks = (c.frames + fit.block - 1) / fit.block;
  fit.a.assign(blocks, 0.0);
  fit.b.assign(blocks, 0.0);
  fit.a0.assign(blocks, 0.0);
  fit.b0.assign(blocks, 0.0);
  fit.rest.assign(c.frames, 0.0f);
  // Fitted past the longest ramp a frame step makes (a few frames), then again past a longer one if needed.
  const size_t skip = 48;
  double ga = 0, gb = 0;
  for (size_t k = 0; k < blocks; ++k) {
    solve_block(m, fit, k, skip);
    size_t longest = std::max(ramp_frames(ga, fit.a[k], fit.step), ramp_frames(gb, fit.b[k], fit.step));
    if (longest > skip && longest + 64 < fit.block) solve_block(m, fit, k, longest);
    ga = ramp(ga, fit.a[k], fit.step, fit.block - 1);
    gb = ramp(gb, fit.b[k], fit.step, fit.block - 1);
  }
  explain_all(m, fit);
  return fit;
}

struct Event {
  size_t start = 0, end = 0;  // frames: first and one past the last frame above the threshold
  double peak = 0;
};

// Runs of the unexplained signal above `threshold`, runs closer than 50 ms joined.
std::vector<Event> find_events(const std::vector<float>& rest, uint32_t rate, double threshold) {
  std::vector<Event> events;
  const size_t gap = rate / 20;
  for (size_t f = 0; f < rest.size(); ++f) {
    double v = std::fabs(rest[f]);
    if (v <= threshold) continue;
    if (events.empty() || f > events.back().end + gap) events.push_back({f, f + 1, 0.0});
    events.back().end = f + 1;
    events.back().peak = std::max(events.back().peak, v);
  }
  return events;
}

struct ToneFit {
  double hz = 0, amplitude = 0, error = 1;  // error: the share of the event's energy the tone leaves unexplained
};

// Searches pitches hz_lo..hz_hi (step hz_step) and onsets up to 1 ms before the event for the decaying menu tone
// that best explains the event's first 4 ms.
ToneFit search_tone(const std::vector<float>& rest, const Event& e, uint32_t rate, int hz_lo, int hz_hi, int hz_step,
                    ToneFit best) {
  const size_t window = rate / 250, lead = rate / 1000;
  for (int hz = std::max(hz_lo, 50); hz <= hz_hi; hz += hz_step) {
    std::vector<float> t = tone_template(static_cast<float>(hz), rate, window);
    double tt = 0;
    for (float v : t) tt += static_cast<double>(v) * v;
    for (size_t n0 = e.start > lead ? e.start - lead : 0; n0 <= e.start && n0 + window <= rest.size(); ++n0) {
      double xt = 0, xx = 0;
      for (size_t i = 0; i < window; ++i) {
        xt += static_cast<double>(rest[n0 + i]) * t[i];
        xx += static_cast<double>(rest[n0 + i]) * rest[n0 + i];
      }
      if (xx <= 0 || tt <= 0) continue;
      double amp = xt / tt, err = (xx - amp * xt) / xx;
      if (err < best.error) best = {static_cast<double>(hz), amp, err};
    }
  }
  return best;
}

ToneFit fit_tone(const std::vector<float>& rest, const Event& e, uint32_t rate) {
  ToneFit coarse = search_tone(rest, e, rate, 200, 2000, 10, {});
  int hz = static_cast<int>(coarse.hz);
  return search_tone(rest, e, rate, hz - 10, hz + 10, 1, coarse);
}

double median(std::vector<double> v) {
  if (v.empty()) return 0.0;
  std::nth_element(v.begin(), v.begin() + static_cast<ptrdiff_t>(v.size() / 2), v.end());
  return v[v.size() / 2];
}

// The 1.5 s cross-fade advances in frame steps of 1/60 s: the rising gain's square climbs through k/90 of the
// full level's square and the falling one's drops through (90 - k)/90, whatever the frame rate.
constexpr double kFadeSteps = 90.0;

struct Fade {
  bool found = false;
  size_t start = 0, end = 0;   // blocks: the rising track's first audible one, its first at the full level
  size_t measured = 0;         // blocks measured in between (those no effect overlaps)
  double grid_error = 0;       // the largest distance of a level from the k/90 grid, in steps
  double power_error = 0;      // the largest |a^2 + b^2 - v^2| / v^2
  double mid_gain = 0;         // the gains where the two cross
  double rise_of_falling = 0;  // the largest step up of the falling gain (it must only fall)
  double fall_of_rising = 0;   // the largest step down of the rising gain
};

// Measures the fade of `in` up to the full level v, with `out` (when given) fading out at the same time. Only
// blocks no effect overlaps count.
Fade measure_fade(const std::vector<double>& in, const std::vector<double>* out, const std::vector<bool>& clean,
                  size_t from, double v) {
  Fade f;
  const size_t n = in.size();
  size_t k = from;
  while (k < n && in[k] <= 0.01 * v) ++k;
  if (k == n || v <= 0) return f;
  f.start = k;
  while (k < n && in[k] < 0.9995 * v) ++k;
  if (k == n) return f;
  f.end = k;
  f.found = true;
  double gap = 1e9, last_in = 0.0, last_out = out ? v : 0.0;
  for (k = f.start; k < f.end; ++k) {
    if (!clean[k]) continue;
    ++f.measured;
    double x = in[k] * in[k] / (v * v), y = out ? (*out)[k] * (*out)[k] / (v * v) : 0.0;
    f.fall_of_rising = std::max(f.fall_of_rising, last_in - in[k]);
    last_in = in[k];
    f.grid_error = std::max(f.grid_error, std::fabs(x * kFadeSteps - std::round(x * kFadeSteps)));
    if (!out) continue;
    f.rise_of_falling = std::max(f.rise_of_falling, (*out)[k] - last_out);
    last_out = (*out)[k];
    f.grid_error = std::max(f.grid_error, std::fabs((1 - y) * kFadeSteps - std::round((1 - y) * kFadeSteps)));
    f.power_error = std::max(f.power_error, std::fabs(x + y - 1));
    if (std::fabs(in[k] - (*out)[k]) < gap) gap = std::fabs(in[k] - (*out)[k]), f.mid_gain = 0.5 * (in[k] + (*out)[k]);
  }
  return f;
}

void print(const char* name, double value) { std::printf("%s %.6g\n", name, value); }

Capture read_capture(const char* path, const char* rate, const char* channels) {
  Capture c;
  c.rate = static_cast<uint32_t>(std::strtoul(rate, nullptr, 10));
  unsigned long ch = std::strtoul(channels, nullptr, 10);
  if (c.rate < 8000 || c.rate > 384000) die(std::string("bad sample rate ") + rate);
  if (ch < 1 || ch > ulvena::kMaxAudioChannels) die(std::string("bad channel count ") + channels);
  c.channels = static_cast<uint16_t>(ch);
  std::ifstream in(path, std::ios::binary);
  if (!in) die(std::string("cannot read ") + path);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  c.frames = bytes.size() / (sizeof(float) * c.channels);  // a frame still being written is left out
  c.samples.resize(c.frames * c.channels);
  std::copy_n(bytes.data(), c.samples.size() * sizeof(float), reinterpret_cast<char*>(c.samples.data()));
  return c;
}

size_t seconds(const Capture& c, double s) { return static_cast<size_t>(s * c.rate); }

// While the game runs: the track's gain over the capture's last quarter second, and the share of the signal it
// leaves unexplained there (near 0 once the track plays alone at a steady gain).
int measure_tail(const Capture& c, size_t first_sound, const std::vector<float>& track) {
  const size_t window = seconds(c, 0.5);
  if (first_sound + window + seconds(c, 0.1) > c.frames) die("too little sound captured yet");
  double score = 0;
  size_t w0 = c.frames - window;
  size_t lo = first_sound > seconds(c, 3) ? first_sound - seconds(c, 3) : 0;
  size_t at = align(c, track, w0, window, lo, w0, score);
  size_t t0 = c.frames - seconds(c, 0.25);
  double xt = 0, tt = 0, xx = 0;
  for (size_t i = t0 * c.channels; i < c.frames * c.channels; ++i) {
    double x = c.samples[i], t = track[i - at * c.channels];
    xt += x * t, tt += t * t, xx += x * x;
  }
  double gain = tt > 0 ? xt / tt : 0.0;
  print("tail_seconds", c.frames / static_cast<double>(c.rate));
  print("tail_gain", gain);
  print("tail_unexplained", xx > 0 ? std::sqrt(std::max(0.0, xx - gain * xt) / xx) : 1.0);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // The usage on standard output and status 0 when asked for, on standard error and status 2 after a wrong call.
  const bool help = argc == 2 && std::string(argv[1]) == "--help";
  if (help || (argc != 5 && argc != 6)) {
    std::fprintf(help ? stdout : stderr, "usage: audio-probe CAPTURE RATE CHANNELS TITLE_TRACK [LEVEL_TRACK]\n");
    return help ? 0 : 2;
  }
  Capture c = read_capture(argv[1], argv[2], argv[3]);
  const double rate = c.rate;

  // Every sample as sent: finite and within the device's range.
  size_t nonfinite = 0, first_sound = c.frames;
  double peak = 0;
  for (size_t i = 0; i < c.samples.size(); ++i) {
    float v = c.samples[i];
    if (!std::isfinite(v)) {
      ++nonfinite;
      c.samples[i] = 0.0f;  // measured as silence from here on
      continue;
    }
    peak = std::max(peak, static_cast<double>(std::fabs(v)));
    if (v != 0.0f && first_sound == c.frames) first_sound = i / c.channels;
  }
  if (first_sound == c.frames) die("the capture is silent");

  ulvena::TrackLoader load = ulvena::make_track_loader(ulvena::load_asset);
  std::vector<float> title = render_music(load, argv[4], c);
  if (argc == 5) return measure_tail(c, first_sound, title);
  std::vector<float> level = render_music(load, argv[5], c);

  print("frames", static_cast<double>(c.frames));
  print("seconds", c.frames / rate);
  print("nonfinite", static_cast<double>(nonfinite));
  print("peak", peak);
  print("first_sound", first_sound / rate);

  // "New Game" plays the confirm jingle just before the level's track: its first step is the first strong
  // 600 Hz burst.
  std::vector<float> m = mono(c.samples, c.channels, 1);
  const size_t hop = c.rate / 200, gwin = c.rate / 50;
  size_t jingle = c.frames;
  for (size_t f = first_sound; f + gwin <= c.frames; f += hop)
    if (goertzel(m, f, f + gwin, 600.0, c.rate) > 0.05) {
      jingle = f;
      break;
    }
  if (jingle == c.frames) die("no confirm jingle (a 600 Hz burst) found");
  if (jingle < first_sound + seconds(c, 1.0)) die("the jingle comes less than 1 s after the first sound");
  if (jingle + seconds(c, 1.5) > c.frames) die("the capture ends less than 1.5 s after the jingle");
  print("jingle_found", jingle / rate);

  // The title's player starts at most a few seconds before it is first heard (it starts at volume 0); it is
  // matched just before the jingle. The level's track is matched on the capture's end, where it plays alone.
  double score = 0;
  const size_t window = seconds(c, 0.5);
  size_t lo = first_sound > seconds(c, 3) ? first_sound - seconds(c, 3) : 0;
  size_t title_at = align(c, title, jingle - seconds(c, 0.6), window, lo, first_sound, score);
  print("title_start", title_at / rate);
  print("title_match", score);
  size_t level_at =
      align(c, level, c.frames - seconds(c, 0.6), window, jingle - seconds(c, 0.2), jingle + seconds(c, 8), score);
  print("level_start", level_at / rate);
  print("level_match", score);

  Music music{c, title, title_at, level, level_at};
  Fit fit = fit_gains(music);
  const double block_seconds = static_cast<double>(fit.block) / rate;
  const size_t blocks = fit.a.size();

  // An effect leaks into the gains fitted where it sounds, and they into what is left: those blocks keep the
  // gains of the block before instead (the gains move in rare steps).
  std::vector<Event> events = find_events(fit.rest, c.rate, 0.01);
  for (int pass = 0; pass < 2; ++pass) {
    std::vector<bool> hit(blocks, false);
    for (const Event& e : events)
      for (size_t k = e.start / fit.block; k <= std::min(blocks - 1, (e.end - 1) / fit.block); ++k) hit[k] = true;
    for (size_t k = 1; k < blocks; ++k)
      if (hit[k]) {
        fit.a[k] = fit.a[k - 1];
        fit.b[k] = fit.b[k - 1];
      }
    explain_all(music, fit);
    events = find_events(fit.rest, c.rate, 0.01);
  }
  print("events", static_cast<double>(events.size()));
  const size_t step = seconds(c, 0.04);  // the jingle's first step; its second lasts 0.06 s
  for (size_t i = 0; i < events.size(); ++i) {
    const Event& e = events[i];
    ToneFit tone = fit_tone(fit.rest, e, c.rate);
    std::printf(
        "event %zu start %.4f length %.4f peak %.4f tone_hz %.0f tone_amplitude %.4f tone_error %.4f "
        "g600 %.4f g900 %.4f g600_late %.4f g900_early %.4f\n",
        i + 1, e.start / rate, (e.end - e.start) / rate, e.peak, tone.hz, tone.amplitude, tone.error,
        goertzel(fit.rest, e.start, e.start + step, 600, c.rate),
        goertzel(fit.rest, e.start + step, e.start + step * 5 / 2, 900, c.rate),
        goertzel(fit.rest, e.start + step, e.start + step * 5 / 2, 600, c.rate),
        goertzel(fit.rest, e.start, e.start + step, 900, c.rate));
  }
  // Blocks an effect overlaps are left out of the gain measurements (an effect leaks into the fitted gains).
  std::vector<bool> clean(blocks, true);
  for (const Event& e : events)
    for (size_t k = e.start / fit.block; k <= std::min(blocks - 1, e.end / fit.block + 1); ++k) clean[k] = false;

  // The title's steady level: the last 1.5 s before the jingle.
  const size_t title_block = title_at / fit.block + 1, jingle_block = jingle / fit.block;
  std::vector<double> hold;
  size_t hold_from = std::max(title_block, jingle_block - static_cast<size_t>(1.5 / block_seconds));
  for (size_t k = hold_from; k + 2 < jingle_block; ++k)
    if (clean[k]) hold.push_back(fit.a[k]);
  double title_gain = median(hold);
  double spread = 0, rest2 = 0, cap2 = 0, cap_peak = 0, ref_peak = 0, hold_frames = 0;
  for (size_t k = hold_from; k + 2 < jingle_block; ++k) {
    if (!clean[k]) continue;
    spread = std::max(spread, std::fabs(fit.a[k] - title_gain));
    for (size_t f = k * fit.block; f < (k + 1) * fit.block; ++f) {
      hold_frames += 1;
      rest2 += static_cast<double>(fit.rest[f]) * fit.rest[f];
      for (uint16_t j = 0; j < c.channels; ++j) {
        double x = c.samples[f * c.channels + j], r = title[(f - title_at) * c.channels + j];
        cap2 += x * x / std::min<uint16_t>(c.channels, 2) * (j < 2);
        cap_peak = std::max(cap_peak, std::fabs(x));
        ref_peak = std::max(ref_peak, std::fabs(r));
      }
    }
  }
  print("title_hold_seconds", hold_frames / rate);
  print("title_gain", title_gain);
  print("title_gain_spread", spread);
  print("title_rms", hold_frames > 0 ? std::sqrt(cap2 / hold_frames) : 0.0);
  print("title_peak", cap_peak);
  print("title_track_peak", ref_peak);
  print("title_unexplained", cap2 > 0 ? std::sqrt(rest2 / cap2) : 1.0);

  Fade in = measure_fade(fit.a, nullptr, clean, title_block - 1, title_gain);
  print("title_fade_in_found", in.found);
  print("title_fade_in_seconds", (in.end - in.start) * block_seconds);
  print("title_fade_in_blocks", static_cast<double>(in.measured));
  print("title_fade_in_grid_error", in.grid_error);
  print("title_fade_in_drop", in.fall_of_rising);

  // The level's steady level: the capture's last half second.
  std::vector<double> tail;
  for (size_t k = blocks - std::min(blocks, static_cast<size_t>(0.5 / block_seconds)); k + 2 < blocks; ++k)
    if (clean[k]) tail.push_back(fit.b[k]);
  double level_gain = median(tail);
  print("level_gain", level_gain);
  Fade x = measure_fade(fit.b, &fit.a, clean, level_at / fit.block, level_gain);
  print("fade_found", x.found);
  print("fade_start", x.start * block_seconds);
  print("fade_after_jingle", x.start * block_seconds - jingle / rate);
  print("fade_seconds", (x.end - x.start) * block_seconds);
  print("fade_blocks", static_cast<double>(x.measured));
  print("fade_grid_error", x.grid_error);
  print("fade_power_error", x.power_error);
  print("fade_mid_gain", x.mid_gain);
  print("fade_title_rise", x.rise_of_falling);
  print("fade_level_drop", x.fall_of_rising);
  double title_after = 0, level_spread = 0;
  rest2 = cap2 = 0;
  for (size_t k = x.found ? x.end + 1 : blocks; k < blocks; ++k) {
    if (!clean[k]) continue;
    title_after = std::max(title_after, std::fabs(fit.a[k]));
    level_spread = std::max(level_spread, std::fabs(fit.b[k] - level_gain));
    for (size_t f = k * fit.block; f < std::min(c.frames, (k + 1) * fit.block); ++f) {
      rest2 += static_cast<double>(fit.rest[f]) * fit.rest[f];
      for (uint16_t j = 0; j < std::min<uint16_t>(c.channels, 2); ++j)
        cap2 += static_cast<double>(c.samples[f * c.channels + j]) * c.samples[f * c.channels + j] /
                std::min<uint16_t>(c.channels, 2);
    }
  }
  print("title_after_fade", title_after);
  print("level_gain_spread", level_spread);
  print("level_unexplained", cap2 > 0 ? std::sqrt(rest2 / cap2) : 1.0);
  return 0;
}
