// The mixer: sources and players handed over by the main thread, summed on the audio thread into device frames.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "src/audio/source.h"

namespace ulvena {

// Owned through a shared_ptr by the audio output. The main thread sends, attaches and collects garbage; the
// audio thread only calls mixer_fill, which never allocates, frees, locks or blocks: new sources and players
// arrive through lock-free lists, and finished ones go back to the main thread to be freed there.
struct Mixer;

// A player: one queue of sources played one after another, with a volume and a stop switch. The handle is
// the main thread's; dropping it stops the player. Volume changes and the stop are smoothed over a few
// milliseconds on the audio thread so that they never click.
struct PlayerShared;
struct AudioPlayer {
  std::shared_ptr<PlayerShared> shared;

  AudioPlayer() = default;
  explicit AudioPlayer(std::shared_ptr<PlayerShared> s) : shared(std::move(s)) {}
  AudioPlayer(AudioPlayer&&) noexcept = default;
  AudioPlayer& operator=(AudioPlayer&& other) noexcept;
  AudioPlayer(const AudioPlayer&) = delete;
  AudioPlayer& operator=(const AudioPlayer&) = delete;
  ~AudioPlayer();
};

// Counts as of the end of the last mixer_fill.
struct MixerStats {
  uint32_t sources = 0;  // sound-effect sources still playing
  uint32_t players = 0;  // attached players (stopped ones leave after their fade-out)
  uint64_t frames = 0;   // frames produced since creation
};

// How long a volume step of 1.0 (or a stop from full volume) takes to ramp, in seconds.
inline constexpr float kVolumeRampSeconds = 0.005f;

std::shared_ptr<Mixer> create_mixer(uint32_t sample_rate, uint16_t channels);
uint32_t mixer_sample_rate(const Mixer& mixer);
uint16_t mixer_channels(const Mixer& mixer);

// Queues a source to play once, converted to the mixer's format first when needed. Never blocks.
void mixer_add(Mixer& mixer, std::unique_ptr<AudioSource> source);

// The audio thread's pull: `frames` interleaved frames of the mixer's channel count. Non-finite source samples
// count as silence and the sum is clamped to [-1, 1], however many sources overlap.
void mixer_fill(Mixer& mixer, float* out, size_t frames);

// Frees on the calling (main) thread what the audio thread has finished with.
void mixer_collect_garbage(Mixer& mixer);

MixerStats mixer_stats(const Mixer& mixer);

// The type names of the sources sent but not yet taken by a fill, oldest first. Only for a mixer that no
// device pulls (tests), since it walks the hand-over list.
std::vector<std::string> mixer_pending_source_types(const Mixer& mixer);

// A new player attached to the mixer, playing (its queue empty) at `volume`.
AudioPlayer attach_player(Mixer& mixer, float volume = 1.0f);
// Appends a source to the player's queue, converted to the mixer's format.
void player_append(const AudioPlayer& player, std::unique_ptr<AudioSource> source);
// Sets the volume the player ramps to (non-finite counts as 0, negative as 0).
void player_set_volume(const AudioPlayer& player, float volume);
float player_volume(const AudioPlayer& player);  // the last volume set
// Fades the player out over the ramp and detaches it; its queue is dropped.
void player_stop(const AudioPlayer& player);

}  // namespace ulvena
