// The in-memory buffer source and the rate and channel conversion of sources to the device's format.
#include "src/audio/source.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace ulvena {
namespace {

struct BufferSource final : AudioSource {
  std::shared_ptr<const std::vector<float>> samples;
  uint16_t channel_count = 1;
  uint32_t rate = 44100;
  bool repeat = false;
  size_t frame_count = 0;
  size_t position = 0;  // next frame

  uint16_t channels() const override { return channel_count; }
  uint32_t sample_rate() const override { return rate; }
  std::optional<double> total_duration() const override {
    if (repeat) return std::nullopt;
    return static_cast<double>(frame_count) / rate;
  }
  size_t read(float* out, size_t frames) override {
    size_t written = 0;
    while (written < frames && frame_count > 0) {
      if (position >= frame_count) {
        if (!repeat) break;
        position = 0;
      }
      size_t n = std::min(frames - written, frame_count - position);
      std::memcpy(out + written * channel_count, samples->data() + position * channel_count,
                  n * channel_count * sizeof(float));
      written += n;
      position += n;
    }
    return written;
  }
  std::optional<std::string> try_seek(double seconds) override {
    if (!(seconds >= 0.0)) seconds = 0.0;
    double frame = seconds * rate;
    if (frame_count == 0) {
      position = 0;
    } else if (repeat) {
      position = static_cast<size_t>(std::fmod(frame, static_cast<double>(frame_count)));
    } else {
      position = frame >= static_cast<double>(frame_count) ? frame_count : static_cast<size_t>(frame);
    }
    return std::nullopt;
  }
  const char* type_name() const override { return "buffer"; }
};

// Maps one frame of `in_ch` samples onto `out_ch` outputs.
inline void map_frame(const float* in, uint16_t in_ch, float* out, uint16_t out_ch) {
  if (in_ch == out_ch) {
    for (uint16_t c = 0; c < out_ch; ++c) out[c] = in[c];
    return;
  }
  if (out_ch == 1) {
    // Fold to the mean of the first two inputs: a stereo source on a mono device keeps its level.
    out[0] = in_ch >= 2 ? 0.5f * (in[0] + in[1]) : in[0];
    return;
  }
  if (in_ch == 1) {
    out[0] = in[0];
    out[1] = in[0];
    for (uint16_t c = 2; c < out_ch; ++c) out[c] = 0.0f;
    return;
  }
  for (uint16_t c = 0; c < out_ch; ++c) out[c] = c < in_ch ? in[c] : 0.0f;
}

// Rate and channel conversion. Interpolates with a Catmull-Rom cubic over four input frames (silence before
// the first), advancing by exact integer steps of in_rate / out_rate so that long tracks never drift.
struct ConvertedSource final : AudioSource {
  static constexpr size_t kBlockFrames = 256;

  std::unique_ptr<AudioSource> inner;
  uint16_t in_ch = 1;
  uint32_t in_rate = 44100;
  uint16_t out_ch = 2;
  uint32_t out_rate = 44100;
  std::vector<float> block;  // frames read from `inner`, allocated here on the main thread
  size_t block_pos = 0;
  size_t block_len = 0;
  bool inner_ended = false;
  bool exhausted = false;  // no real input frame is left
  // Resampling state: history[0..3] = frames x-1, x0, x1, x2 around the output position.
  std::array<std::array<float, kMaxAudioChannels>, 4> history{};
  bool primed = false;
  uint64_t real_frames = 0;  // real input frames taken into the history
  uint64_t x0_index = 0;     // input index of history[1]
  uint64_t phase = 0;        // output position past x0, in units of 1 / out_rate input frames

  uint16_t channels() const override { return out_ch; }
  uint32_t sample_rate() const override { return out_rate; }
  std::optional<double> total_duration() const override { return inner->total_duration(); }
  std::optional<std::string> try_seek(double) override {
    return std::string("seeking is not supported by source: ") + inner->type_name();
  }
  const char* type_name() const override { return inner->type_name(); }

  // Makes sure the block holds an unread frame, reading the next block when it is used up; false once the input
  // has ended.
  bool refill() {
    if (block_pos < block_len) return true;
    if (inner_ended) return false;
    block_len = inner->read(block.data(), kBlockFrames);
    block_pos = 0;
    if (block_len < kBlockFrames) inner_ended = true;
    return block_len > 0;
  }

  // Copies the next input frame to `dst`; false (and zeros) when the input has ended.
  bool next_input(float* dst) {
    if (!refill()) {
      exhausted = true;
      std::fill(dst, dst + in_ch, 0.0f);
      return false;
    }
    std::memcpy(dst, block.data() + block_pos * in_ch, in_ch * sizeof(float));
    ++block_pos;
    return true;
  }

  size_t read(float* out, size_t frames) override {
    if (in_rate == out_rate) return read_same_rate(out, frames);
    if (!primed) {
      primed = true;
      history[0].fill(0.0f);
      for (int k = 1; k < 4; ++k) {
        if (next_input(history[k].data())) ++real_frames;
      }
    }
    std::array<float, kMaxAudioChannels> frame{};
    size_t written = 0;
    const float inv_out = 1.0f / static_cast<float>(out_rate);
    while (written < frames) {
      if (exhausted && x0_index >= real_frames) break;
      float t = static_cast<float>(phase) * inv_out;
      for (uint16_t c = 0; c < in_ch; ++c) {
        float xm1 = history[0][c], x0 = history[1][c], x1 = history[2][c], x2 = history[3][c];
        frame[c] =
            x0 +
            0.5f * t * (x1 - xm1 + t * (2.0f * xm1 - 5.0f * x0 + 4.0f * x1 - x2 + t * (3.0f * (x0 - x1) + x2 - xm1)));
      }
      map_frame(frame.data(), in_ch, out + written * out_ch, out_ch);
      ++written;
      phase += in_rate;
      while (phase >= out_rate) {
        phase -= out_rate;
        history[0] = history[1];
        history[1] = history[2];
        history[2] = history[3];
        if (next_input(history[3].data())) ++real_frames;
        ++x0_index;
      }
    }
    return written;
  }

  size_t read_same_rate(float* out, size_t frames) {
    size_t written = 0;
    while (written < frames) {
      if (!refill()) break;
      size_t n = std::min(frames - written, block_len - block_pos);
      for (size_t i = 0; i < n; ++i) {
        map_frame(block.data() + (block_pos + i) * in_ch, in_ch, out + (written + i) * out_ch, out_ch);
      }
      block_pos += n;
      written += n;
    }
    return written;
  }
};

// A source with no frames, standing in for one whose format cannot be played.
struct SilentEnd final : AudioSource {
  uint16_t ch;
  uint32_t rate;
  SilentEnd(uint16_t c, uint32_t r) : ch(c), rate(r) {}
  uint16_t channels() const override { return ch; }
  uint32_t sample_rate() const override { return rate; }
  size_t read(float*, size_t) override { return 0; }
  std::optional<std::string> try_seek(double) override { return std::nullopt; }
  const char* type_name() const override { return "unplayable"; }
};

}  // namespace

std::unique_ptr<AudioSource> make_buffer_source(std::shared_ptr<const std::vector<float>> samples, uint16_t channels,
                                                uint32_t sample_rate, bool repeat) {
  auto source = std::make_unique<BufferSource>();
  source->channel_count = std::max<uint16_t>(channels, 1);
  source->rate = std::max<uint32_t>(sample_rate, 1);
  source->repeat = repeat;
  source->frame_count = samples ? samples->size() / source->channel_count : 0;
  source->samples = std::move(samples);
  return source;
}

std::unique_ptr<AudioSource> convert_source(std::unique_ptr<AudioSource> source, uint32_t sample_rate,
                                            uint16_t channels) {
  if (!source) return nullptr;
  uint16_t in_ch = source->channels();
  uint32_t in_rate = source->sample_rate();
  channels = std::clamp<uint16_t>(channels, 1, kMaxAudioChannels);
  sample_rate = std::max<uint32_t>(sample_rate, 1);
  if (in_ch == 0 || in_ch > kMaxAudioChannels || in_rate == 0) {
    return std::make_unique<SilentEnd>(channels, sample_rate);
  }
  if (in_ch == channels && in_rate == sample_rate) return source;
  auto converted = std::make_unique<ConvertedSource>();
  converted->in_ch = in_ch;
  converted->in_rate = in_rate;
  converted->out_ch = channels;
  converted->out_rate = sample_rate;
  converted->block.resize(ConvertedSource::kBlockFrames * in_ch);
  converted->inner = std::move(source);
  return converted;
}

}  // namespace ulvena
