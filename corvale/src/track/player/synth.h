// Note synthesis: render bounds and errors, oscillators, wave-table builders, and rendering one note into a layer
// buffer (the readers are in wave_reader.h, the tuning and tempo maths in tuning.h).
#pragma once

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvale/src/track/player/tuning.h"
#include "corvale/src/track/player/wave_reader.h"
#include "corvale/src/track/song/numeric.h"
#include "corvale/src/track/song/track.h"

namespace corvale {

#ifndef CORVALE_SMALL_RENDER_BOUNDS
// A layer longer than this (10 minutes) is refused instead of allocating ever more memory.
inline constexpr uint64_t MAX_LAYER_SECONDS = 600;
// Bounds of one whole track's render, so that no track file can take the machine's memory or the render
// thread for long: audible layers (one worker thread each) and notes played (motif uses expanded).
inline constexpr size_t MAX_TRACK_LAYERS = 64;
inline constexpr uint64_t MAX_TRACK_VOICES = 65536;
#else
// The render fuzzer's build: the same checks at a few seconds, so that every input renders in milliseconds.
inline constexpr uint64_t MAX_LAYER_SECONDS = 4;
inline constexpr size_t MAX_TRACK_LAYERS = 8;
inline constexpr uint64_t MAX_TRACK_VOICES = 512;
#endif
inline constexpr uint64_t MAX_LAYER_FRAMES = MAX_LAYER_SECONDS * SAMPLE_RATE;
// Frames of layer buffers summed over all layers (30 minutes, about 635 MB of stereo floats)...
inline constexpr uint64_t MAX_TRACK_FRAMES = 3 * MAX_LAYER_FRAMES;
// ...and the frames every note writes, summed: the processor time of the render (two hours of notes).
inline constexpr uint64_t MAX_TRACK_NOTE_FRAMES = 12 * MAX_LAYER_FRAMES;
// ...and the frames the layers' effects run over, each effect once over its layer's buffer, summed (160 minutes,
// some 2.5 s of tremolo, the dearest effect): the processor time of the effect chains, so that a layer of
// thousands of effects is refused, not run.
inline constexpr uint64_t MAX_TRACK_EFFECT_FRAMES = 16 * MAX_LAYER_FRAMES;
// ...and the memory sample files take while they are read and decoded (file bytes, decoded and converted samples),
// summed over every decode of every layer...
inline constexpr uint64_t MAX_TRACK_SAMPLE_BYTES = uint64_t{256} << 20;
// ...and the oscillator reads of the notes: each note's frames (release included) times the partials of its sound
// (at least one), summed: four hours of one-partial notes, so that a sound of hundreds of partials cannot hold
// the render for minutes...
inline constexpr uint64_t MAX_TRACK_PARTIAL_FRAMES = 24 * MAX_LAYER_FRAMES;
// ...and the wave tables the layers build for their sounds' partials (each layer builds its own).
inline constexpr uint64_t MAX_TRACK_WAVE_TABLES = 16384;

enum class RenderErrorKind {
  SoundNotFound,     // name
  WaveNotFound,      // name
  SampleUnreadable,  // name = path, cause
  MotifNotFound,     // name
  VoiceUnsupported,
  LayerTooLong,   // name = layer
  WorkerFailed,   // cause: the layer's worker thread could not start or ended abnormally
  TrackTooLarge,  // name = layer (empty for the layer count), cause: the bound it would pass
};

struct RenderError {
  RenderErrorKind kind = RenderErrorKind::SoundNotFound;
  std::string name;
  std::string cause;
};

// What the layers of one track render have used, shared by their worker threads. A layer render charges the
// budget of its thread (see RenderBudgetScope), or none when it runs alone.
class RenderBudget {
 public:
  // Each returns the error once the bound would be passed; the charge stays, so every other layer stops too.
  std::optional<RenderError> charge_frames(uint64_t frames);
  std::optional<RenderError> charge_voice();
  std::optional<RenderError> charge_note_frames(uint64_t frames);
  std::optional<RenderError> charge_effect_frames(uint64_t frames);
  std::optional<RenderError> charge_sample_bytes(uint64_t bytes);
  std::optional<RenderError> charge_partial_frames(uint64_t frames);
  std::optional<RenderError> charge_wave_tables(uint64_t tables);

 private:
  static std::optional<RenderError> charge(std::atomic<uint64_t>& total, uint64_t amount, uint64_t limit,
                                           const char* passed);
  std::atomic<uint64_t> frames_{0};
  std::atomic<uint64_t> note_frames_{0};
  std::atomic<uint64_t> voices_{0};
  std::atomic<uint64_t> effect_frames_{0};
  std::atomic<uint64_t> sample_bytes_{0};
  std::atomic<uint64_t> partial_frames_{0};
  std::atomic<uint64_t> wave_tables_{0};
};

// Makes `budget` the one that layer renders on this thread charge, until the scope ends.
class RenderBudgetScope {
 public:
  explicit RenderBudgetScope(RenderBudget& budget);
  ~RenderBudgetScope();
  RenderBudgetScope(const RenderBudgetScope&) = delete;
  RenderBudgetScope& operator=(const RenderBudgetScope&) = delete;

 private:
  RenderBudget* previous_;
};

// The budget of this thread's track render, or nullptr.
RenderBudget* current_render_budget();

// One line for tools and logs, e.g. "sound 'pad' not found".
std::string describe(const RenderError& error);

struct EnvelopeLevels;
// A voice kept for the notes that share its key: how many notes of the layer play it, and its frames once made.
struct KeptVoice {
  uint64_t uses = 0;
  std::unique_ptr<float[]> frames;  // frames: from the key's count
};
// Per layer render: wave readers by sound name (partials) and by wave name (LFOs), decoded samples by path, the
// eased levels of each sound's envelope stages, its modulation frame by frame, and the voices of notes (everything
// but their volume curve, which is applied afterwards), by everything that shapes them: a motif's repeats are
// made once.
struct TableCache {
  std::map<std::string, std::shared_ptr<const WaveReader>, std::less<>> lfo_waves;
  std::map<std::string, std::shared_ptr<const std::vector<WaveReader>>, std::less<>> partials;
  std::map<std::string, KeptVoice, std::less<>> voices;
  uint64_t voice_frames = 0;  // held in `voices`
  std::map<std::string, std::shared_ptr<const EnvelopeLevels>, std::less<>> envelopes;  // by sound name
  uint64_t envelope_frames = 0;                                                         // held in `envelopes`
  // Each sound's pitch factors (by sound and arpeggio) and tremolo gains, frame by frame.
  std::map<std::string, std::shared_ptr<const std::vector<float>>, std::less<>> modulations;
  uint64_t modulation_frames = 0;  // made for `modulations`, those replaced since included
};
struct SampleCache {
  std::map<std::string, std::shared_ptr<const std::vector<float>>, std::less<>> samples;
};

// phases[i] = phase, then phase = phase + step, for i < count: a steady note's phase frame after frame. Bit for
// bit the one-by-one sums, made side by side wherever they can be.
void steady_phase_sums(float& phase, float step, float* phases, size_t count);

float saw_wave(float x);
float sine_wave(float x);
float triangle_wave(float x);
float square_wave(float x);
float soft_square_wave(float x);
float hill_wave(float x);

// The sound a bare built-in wave name plays when the track defines no sound of that name.
std::optional<Sound> wave_shape_from_name(std::string_view name);
// The sound a note names: the track's own, else the bare wave's (kept in `bare`), else null.
const Sound* sound_for_note(const std::map<std::string, Sound>& sounds, const std::string& name,
                            std::optional<Sound>& bare);
// True for a sound with voice text, false for a playable sound or bare wave name, else SoundNotFound.
Result<bool, RenderError> find_sound(const std::map<std::string, Sound>& sounds, const std::string& name);

Result<WaveTable, RenderError> build_wave_table(const std::map<std::string, Wave>& waves, std::string_view name);
WaveTable build_pulse_table(float duty);
float degree_ratio(const Tuning& tuning, float degree);
float beats_to_seconds(const TempoMap& map, float beat);
std::vector<CurvePoint> scale_volume_curve(const NoteBody& note, float factor);

// One voice of a note (its sampler voice or its synthesized voice) made ready to be written a window of frames at
// a time, its frames [start, start + count) of the layer.
struct VoiceStream;
struct VoiceStreamDelete {
  void operator()(VoiceStream* stream) const;
};
struct PreparedVoice {
  uint64_t start = 0;
  uint64_t count = 0;  // never 0
  std::unique_ptr<VoiceStream, VoiceStreamDelete> stream;
};

// Everything render_note does before it writes: the note's voices appended to `voices` (the sampler voice before
// the synthesized one), with the same errors in the same order and the same budget charges. `layer_frames` is the
// layer's length so far; it grows to the note's last frame.
std::optional<RenderError> prepare_note(const Track& track, const Note& note, const Tuning& tuning, float root,
                                        const TempoMap& tempo, float gain_left, float gain_right,
                                        std::optional<uint64_t> loop_frames,
                                        const std::optional<std::string>& sample_base, SampleCache& samples,
                                        TableCache& tables, uint64_t& layer_frames,
                                        std::vector<PreparedVoice>& voices);

// Adds the voice's frames within layer frames [first, first + count) into `window` (interleaved stereo, starting
// at frame `first`). A voice's windows must come in order, each one starting where its frames in the last ended.
void add_voice(PreparedVoice& voice, float* window, uint64_t first, uint64_t count);

// Adds one note into an interleaved stereo buffer. `loop_frames` bounds a looping layer.
std::optional<RenderError> render_note(const Track& track, std::vector<float>& buffer, const Note& note,
                                       const Tuning& tuning, float root, const TempoMap& tempo, float gain_left,
                                       float gain_right, std::optional<uint64_t> loop_frames,
                                       const std::optional<std::string>& sample_base, SampleCache& samples,
                                       TableCache& tables);

}  // namespace corvale
