// The music player: AudioState, two music slots, play_music and the 1.5 s equal-power cross-fade.
#pragma once
#include <array>
#include <cstddef>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvale/corvale.h"
#include "src/audio/mixer.h"
#include "src/audio/output.h"

namespace ulvena {

inline constexpr float kMusicGain = 0.2f;  // music plays at master x music x this
inline constexpr float kCrossfadeSeconds = 1.5f;
inline constexpr uint32_t kMusicSampleRate = 44100;  // every track renders at this rate, in stereo

// A track as the synthesizer renders it: every audible layer in layer order (interleaved stereo at 44,100 Hz and
// the layer's volume, applied when mixing), and whether the mix repeats (some layer, audible or not, has a loop
// length).
using corvale::RenderedLayer;
using corvale::RenderedTrack;

// Renders a track that loaded: nothing when any layer failed (the track is then abandoned).
using TrackRenderJob = std::function<std::optional<RenderedTrack>()>;
// Reads and parses the named track with its imports: nothing when it cannot be read or parsed. The real one
// is make_track_loader (src/audio/track_loader.h); tests put fakes here.
using TrackLoader = std::function<std::optional<TrackRenderJob>(std::string_view name)>;

struct MusicSlot {
  std::optional<AudioPlayer> player;  // attached to the output's mixer; absent when empty
  float volume = 0.0f;                // the last volume given to the player
};

// The audio block of App.
struct AudioState {
  std::optional<AudioOutput> output;         // absent when no device could be opened
  std::optional<std::string> current_track;  // name of the current music track
  bool fading = false;                       // a cross-fade is running
  float fade_time = 0.0f;                    // seconds since the cross-fade started
  std::array<MusicSlot, 2> slots;
  size_t current_slot = 0;  // 0 or 1: the slot of the current track
  float master_volume = 1.0f;
  float music_volume = 1.0f;
  float sfx_volume = 1.0f;
  TrackLoader load_track;  // empty: no track can be read
  // Where a played mix's memory goes back when its player is done with it, for the next track's render (the
  // loader of create_audio_state renders into it); absent: every mix is freed.
  std::shared_ptr<corvale::MixMemory> mix_memory;
};

// Switches the music to the named track ("assets/music/{name}.track"); see the cross-fade below. Blocks while
// the track renders. Nothing changes when the name is already current or the track cannot be read or parsed;
// a track whose render fails changes nothing but cuts a track that was still fading out.
void play_music(AudioState& state, std::string_view name);

// play_music in two halves, for a caller with other work to do meanwhile (a door sets up the new level while its
// track renders): begin_music reads, parses and renders the track on a thread of its own and changes nothing;
// finish_music waits for it and then does everything play_music does after the render, with the same outcome.
// What a track change yields once read and rendered: nothing when it could not be read or parsed; an empty
// render when a layer failed.
struct TrackChangeOutcome {
  bool loaded = false;
  std::optional<RenderedTrack> rendered;
};
struct PendingMusic {
  std::string name;
  std::future<TrackChangeOutcome> outcome;  // not valid: there is nothing to change
};
PendingMusic begin_music(const AudioState& state, std::string_view name);
void finish_music(AudioState& state, PendingMusic pending);

// One frame step of the music volumes: sets both slots from master x music x 0.2 and, during a cross-fade,
// the equal-power curves over 1.5 s; at its end the old slot is stopped and emptied. Also services the
// output (frees finished sources on this thread, reports a failed device).
void update_music_crossfade(AudioState& state, float dt);

// The layers mixed in order (each scaled by its volume, as long as the longest), then soft-clipped.
std::vector<float> mix_rendered_track(const RenderedTrack& track);
// The same mix, made in the first layer's buffer when that one is the longest (so the layer is used up).
std::vector<float> mix_rendered_track(RenderedTrack&& track);

// Unchanged up to magnitude 0.8, then bent smoothly towards 1.0 (reached once tanh rounds to 1). NaN stays NaN.
using corvale::soft_clip;

}  // namespace ulvena
