// AudioSource: the function table every sound source offers the mixer, and the in-memory buffer source.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ulvena {

// A stream of interleaved f32 frames. Built on the main thread, then owned by the mixer, whose thread calls
// `read`; it is always destroyed back on the main thread.
struct AudioSource {
  virtual ~AudioSource() = default;
  virtual uint16_t channels() const = 0;                                         // samples per frame, 1 or more
  virtual uint32_t sample_rate() const = 0;                                      // frames per second
  virtual std::optional<double> total_duration() const { return std::nullopt; }  // seconds, when known
  // Writes up to `frames` frames to `out`; returns how many. Fewer than asked means the source has ended.
  // Runs on the audio thread: must not allocate, lock or block.
  virtual size_t read(float* out, size_t frames) = 0;
  // Moves the play position; the error text when the source cannot seek.
  virtual std::optional<std::string> try_seek(double seconds) = 0;
  // The source's type, for error texts and for tests that look at what was sent.
  virtual const char* type_name() const = 0;
};

// Frames held in memory (shared, never copied), played once or repeated endlessly from the start.
// A trailing partial frame is ignored; an empty buffer ends at once even when repeating.
std::unique_ptr<AudioSource> make_buffer_source(std::shared_ptr<const std::vector<float>> samples, uint16_t channels,
                                                uint32_t sample_rate, bool repeat);

// Wraps `source` so that it yields `channels` at `sample_rate` (returned unchanged when it already does).
// Rates are converted by cubic interpolation; one channel goes to the first two outputs, two channels fold
// to their mean for one output and take the first two of more; other outputs stay silent.
std::unique_ptr<AudioSource> convert_source(std::unique_ptr<AudioSource> source, uint32_t sample_rate,
                                            uint16_t channels);

// The most channels a source or the device may have.
inline constexpr uint16_t kMaxAudioChannels = 8;

}  // namespace ulvena
