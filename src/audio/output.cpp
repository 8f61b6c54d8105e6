// Opening the audio output: the device's pull callback goes straight to the mixer.
#include "src/audio/output.h"

#include "src/base/log.h"

namespace ulvena {
namespace {

// The device passes back the pointer given at start; it is the mixer, which writes the requested
// frames into out.
void fill_from_mixer(void* user, float* out, size_t frames) { mixer_fill(*static_cast<Mixer*>(user), out, frames); }

}  // namespace

std::optional<AudioOutput> open_audio_output() {
  std::string error;  // SDL's reason; the game prints only its own line
  std::optional<platform::AudioDevice> device = platform::open_audio_device(error);
  if (!device) {
    log_line("Audio: no output device available, continuing without sound");
    return std::nullopt;
  }
  AudioOutput output = make_pulled_output(device->format.sample_rate, device->format.channels);
  // The pointer goes to the Mixer held by the shared_ptr, so moving the AudioOutput afterwards
  // leaves it valid.
  platform::start_audio_device(*device, fill_from_mixer, output.mixer.get());
  output.device = std::move(device);
  return output;
}

AudioOutput make_pulled_output(uint32_t sample_rate, uint16_t channels) {
  AudioOutput output;
  output.mixer = create_mixer(sample_rate, channels);
  // The format fields hold what the mixer reports, not the arguments.
  output.sample_rate = mixer_sample_rate(*output.mixer);
  output.channels = mixer_channels(*output.mixer);
  return output;
}

void service_audio_output(AudioOutput& output) {
  // Garbage is collected even without a device, so outputs pulled by the caller free finished
  // sources too.
  if (output.mixer) mixer_collect_garbage(*output.mixer);
  if (!output.device) return;
  if (std::optional<std::string> error = platform::poll_audio_device_error(*output.device)) {
    log_line("audio stream error: " + *error);
  }
}

}  // namespace ulvena
