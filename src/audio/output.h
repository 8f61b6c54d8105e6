// AudioOutput: the default output device together with the mixer that feeds it.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>

#include "platform/audio_device.h"
#include "src/audio/mixer.h"

namespace ulvena {

struct AudioOutput {
  std::shared_ptr<Mixer> mixer;  // where sound effects and players go; declared first so it outlives the device
  uint32_t sample_rate = 0;      // the mixer's (and the device's) frames per second
  uint16_t channels = 0;         // the mixer's (and the device's) channel count
  // The device pulling the mixer. Absent for an output whose mixer the caller pulls itself (tests, tools).
  std::optional<platform::AudioDevice> device;
};

// Opens the default output device with a mixer in its format. Without one, prints
// "Audio: no output device available, continuing without sound" and returns nothing.
std::optional<AudioOutput> open_audio_output();

// An output with a mixer of the given format and no device: the caller pulls it with mixer_fill.
AudioOutput make_pulled_output(uint32_t sample_rate, uint16_t channels);

// Frees what the mixer finished with and prints "audio stream error: {}" once when the device has failed.
// Called on the main thread every frame step.
void service_audio_output(AudioOutput& output);

}  // namespace ulvena
