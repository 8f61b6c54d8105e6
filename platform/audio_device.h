// The audio output device: the default device opened with a pull callback that fills f32 frames.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace platform {

// Fills `frames` interleaved frames of the device's channel count. Runs on the device's own thread and must
// neither block nor allocate.
using AudioFillCallback = void (*)(void* user, float* out, size_t frames);

struct AudioDeviceFormat {
  uint32_t sample_rate = 0;    // frames per second
  uint16_t channels = 0;       // interleaved samples per frame
  uint32_t buffer_frames = 0;  // frames per callback
};

struct AudioDeviceCallback;  // the callback and its user pointer, kept at a fixed address for SDL

// An open device. Closing it (close_audio_device or the destructor) stops the callback before returning.
struct AudioDevice {
  uint32_t id = 0;  // SDL audio device id, 0 when closed
  AudioDeviceFormat format;
  std::string driver;           // name of the audio driver in use
  bool error_reported = false;  // a lost device is reported once
  std::unique_ptr<AudioDeviceCallback> callback;

  AudioDevice();
  AudioDevice(AudioDevice&&) noexcept;
  AudioDevice& operator=(AudioDevice&&) noexcept;
  ~AudioDevice();
};

// The power of two nearest to a twentieth of the sample rate (2048 at 44,100 and 48,000 Hz).
uint32_t audio_buffer_frames(uint32_t sample_rate);

// Opens the default output device in its own sample rate and channel count with f32 samples, paused (it
// plays silence). Nothing (and the reason in `error`) when no device can be opened; SDL's "dummy" driver,
// which only discards what it is given, counts as no device.
std::optional<AudioDevice> open_audio_device(std::string& error);

// Starts pulling frames from `fill` with `user`, in the device's format.
void start_audio_device(AudioDevice& device, AudioFillCallback fill, void* user);

void close_audio_device(AudioDevice& device);

// The reason once when the device has stopped by itself (unplugged, server gone); nothing otherwise.
std::optional<std::string> poll_audio_device_error(AudioDevice& device);

}  // namespace platform
