// The SDL2 implementation of the audio output device.
#include "platform/audio_device.h"

#include <SDL2/SDL.h>
#include <dlfcn.h>

#include <cstdarg>
#include <cstring>
#include <utility>

namespace platform {

// Opens SDL audio output in 32-bit float samples and hands its buffers to a caller's fill
// function. The open path takes the driver's default rate and channel count (or 48000 Hz stereo),
// picks a buffer near 50 ms, and opens again if the device's own rate would change that buffer
// size. This struct lives on the heap, owned by AudioDevice and given to SDL as userdata, so its
// address holds across moves of the device. The device opens paused and plays silence until
// start_audio_device sets fill under the device lock and unpauses it; closing also undoes the
// audio subsystem init.
struct AudioDeviceCallback {
  AudioFillCallback fill = nullptr;
  void* user = nullptr;
  uint16_t channels = 0;
};

namespace {

// Without a default format from the driver the device is asked for the most common hardware format.
constexpr int kFallbackRate = 48000;
constexpr int kFallbackChannels = 2;

// Runs on SDL's audio thread. The byte length becomes frames of float samples: 8192 bytes in
// stereo is 8192 / (4 × 2) = 1024 frames. A channel count of 0 counts as 1.
void SDLCALL sdl_fill(void* userdata, Uint8* stream, int len) {
  auto* cb = static_cast<AudioDeviceCallback*>(userdata);
  if (!cb->fill) {
    std::memset(stream, 0, static_cast<size_t>(len));
    return;
  }
  size_t frame_bytes = sizeof(float) * (cb->channels ? cb->channels : 1);
  size_t frames = static_cast<size_t>(len) / frame_bytes;
  cb->fill(cb->user, reinterpret_cast<float*>(stream), frames);
  // A partial frame at the end (never seen with f32 output) is silenced rather than left undefined.
  size_t done = frames * frame_bytes;
  if (done < static_cast<size_t>(len)) std::memset(stream + done, 0, static_cast<size_t>(len) - done);
}

// ALSA writes its own diagnostics to stderr when it finds no card; the game prints only its own line.
void quiet_alsa_diagnostics(const char*, int, const char*, int, const char*, ...) {}

void silence_alsa_library() {
  void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_NOLOAD);  // only the copy SDL already loaded
  if (!alsa) return;
  using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
  using SetHandler = int (*)(Handler);
  if (auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler"))) set(quiet_alsa_diagnostics);
  dlclose(alsa);
}

// The buffer size comes from audio_buffer_frames of the requested rate. obtained is zeroed first,
// so its fields read as zeros if the open fails.
SDL_AudioDeviceID open_with(int rate, int channels, AudioDeviceCallback* cb, SDL_AudioSpec& obtained) {
  SDL_AudioSpec desired;
  SDL_zero(desired);
  desired.freq = rate;
  desired.format = AUDIO_F32SYS;
  desired.channels = static_cast<Uint8>(channels);
  desired.samples = static_cast<Uint16>(audio_buffer_frames(static_cast<uint32_t>(rate)));
  desired.callback = sdl_fill;
  desired.userdata = cb;
  SDL_zero(obtained);
  // The format stays f32 (SDL converts for devices that want another); rate and channels are the device's.
  return SDL_OpenAudioDevice(nullptr, 0, &desired, &obtained,
                             SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
}

}  // namespace

AudioDevice::AudioDevice() = default;
// Zeroing other.id makes the moved-from destructor return at once. Moving the unique_ptr leaves
// the callback struct, and the pointer SDL holds to it, in place.
AudioDevice::AudioDevice(AudioDevice&& other) noexcept
    : id(std::exchange(other.id, 0)),
      format(other.format),
      driver(std::move(other.driver)),
      error_reported(other.error_reported),
      callback(std::move(other.callback)) {}
AudioDevice& AudioDevice::operator=(AudioDevice&& other) noexcept {
  if (this != &other) {
    // The device this object already holds is closed before it takes over the other's.
    close_audio_device(*this);
    id = std::exchange(other.id, 0);
    format = other.format;
    driver = std::move(other.driver);
    error_reported = other.error_reported;
    callback = std::move(other.callback);
  }
  return *this;
}
AudioDevice::~AudioDevice() { close_audio_device(*this); }

// Returns the power of two nearest 50 ms of audio, up to 32768. At 48000 Hz the target is 2400,
// and 2048 (off by 352) beats 4096 (off by 1696). A tie keeps the smaller size because the test is
// strict. A rate of 0 gives 1.
uint32_t audio_buffer_frames(uint32_t sample_rate) {
  double target = sample_rate / 20.0;
  uint32_t best = 1;
  for (uint32_t p = 1; p != 0 && p <= (1u << 15); p <<= 1) {
    double d = p > target ? p - target : target - p;
    double best_d = best > target ? best - target : target - best;
    if (d < best_d) best = p;
  }
  return best;
}

// Every failure after SDL_InitSubSystem calls SDL_QuitSubSystem, so the subsystem's init count
// stays balanced.
std::optional<AudioDevice> open_audio_device(std::string& error) {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    error = SDL_GetError();
    return std::nullopt;
  }
  const char* driver = SDL_GetCurrentAudioDriver();
  if (!driver || std::strcmp(driver, "dummy") == 0) {
    error = driver ? "the dummy audio driver has no output" : "no audio driver";
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return std::nullopt;
  }
  if (std::strcmp(driver, "alsa") == 0) silence_alsa_library();

  int rate = kFallbackRate;
  int channels = kFallbackChannels;
  SDL_AudioSpec preferred;
  SDL_zero(preferred);
  // The defaults stay if the query fails or reports a zero rate or zero channels.
  if (SDL_GetDefaultAudioInfo(nullptr, &preferred, 0) == 0 && preferred.freq > 0 && preferred.channels > 0) {
    rate = preferred.freq;
    channels = preferred.channels;
  }

  auto cb = std::make_unique<AudioDeviceCallback>();
  SDL_AudioSpec obtained;
  SDL_AudioDeviceID id = open_with(rate, channels, cb.get(), obtained);
  // The device opens again only when the buffer size would change. Asking for 48000 Hz and getting
  // 44100 Hz gives 2048 frames either way, so the first device is kept.
  if (id != 0 && obtained.freq != rate &&
      audio_buffer_frames(static_cast<uint32_t>(obtained.freq)) != audio_buffer_frames(static_cast<uint32_t>(rate))) {
    // The device chose another rate: open again so that the buffer fits that rate.
    int new_rate = obtained.freq;
    int new_channels = obtained.channels;
    SDL_CloseAudioDevice(id);
    id = open_with(new_rate, new_channels, cb.get(), obtained);
  }
  if (id == 0) {
    error = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return std::nullopt;
  }
  if (obtained.format != AUDIO_F32SYS || obtained.channels == 0 || obtained.channels > 8 || obtained.freq <= 0) {
    error = "the audio device wants a format the mixer cannot fill";
    SDL_CloseAudioDevice(id);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return std::nullopt;
  }

  AudioDevice device;
  device.id = id;
  device.format.sample_rate = static_cast<uint32_t>(obtained.freq);
  device.format.channels = obtained.channels;
  device.format.buffer_frames = obtained.samples;
  device.driver = driver;
  // The fill callback uses this count to turn a byte length into frames.
  cb->channels = obtained.channels;
  device.callback = std::move(cb);
  return device;
}

// A closed device or a null fill does nothing. The lock keeps the audio thread from seeing the new
// fill paired with the old user. Unpausing comes last, after both are set.
void start_audio_device(AudioDevice& device, AudioFillCallback fill, void* user) {
  if (device.id == 0 || !fill) return;
  SDL_LockAudioDevice(device.id);
  device.callback->fill = fill;
  device.callback->user = user;
  SDL_UnlockAudioDevice(device.id);
  SDL_PauseAudioDevice(device.id, 0);
}

// Pairs with the init in open_audio_device. Setting id to 0 makes a second call, or the destructor
// after a move, do nothing.
void close_audio_device(AudioDevice& device) {
  if (device.id == 0) return;
  SDL_CloseAudioDevice(device.id);  // waits for a running callback to return
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  device.id = 0;
}

// A stopped status on an open device is reported as a disconnect. error_reported makes this happen
// once.
std::optional<std::string> poll_audio_device_error(AudioDevice& device) {
  if (device.id == 0 || device.error_reported) return std::nullopt;
  if (SDL_GetAudioDeviceStatus(device.id) != SDL_AUDIO_STOPPED) return std::nullopt;
  device.error_reported = true;
  return "the audio device was disconnected";
}

}  // namespace platform
