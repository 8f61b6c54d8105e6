// The sound-effect sources as mixer sources, and the effects the menus, actions and combat events play.
#include "src/audio/sound_effects.h"

#include <memory>
#include <utility>

#include "src/base/game_event.h"

namespace ulvena {
namespace {

using corvale::sequence::Sequence;
using corvale::waveform::Noise;
using corvale::waveform::Tone;

// One corvale record as a mixer source: one channel at 44,100 Hz, samples computed as the mixer pulls them.
template <typename Record>
struct EffectSource final : AudioSource {
  // The corvale record; read and try_seek act on this copy.
  Record record;
  const char* name;
  // Known only for sequences; play_tone and play_noise pass none.
  std::optional<double> duration;
  EffectSource(Record r, const char* n, std::optional<double> d) : record(std::move(r)), name(n), duration(d) {}
  uint16_t channels() const override { return 1; }
  uint32_t sample_rate() const override { return 44100; }
  std::optional<double> total_duration() const override { return duration; }
  // Chosen at compile time: sequences go through corvale::sequence::fill, tones and noise through
  // corvale::waveform::fill; the count returned is the frames written, fewer meaning the effect
  // has ended.
  size_t read(float* out, size_t frames) override {
    using namespace corvale;
    if constexpr (std::is_same_v<Record, Sequence>) {
      return sequence::fill(record, out, frames);
    } else {
      return waveform::fill(record, out, frames);
    }
  }
  // The requested time is ignored: the answer is corvale's seek error for the record's kind.
  std::optional<std::string> try_seek(double) override {
    using namespace corvale;
    if constexpr (std::is_same_v<Record, Sequence>) {
      return sequence::seek_error(record);
    } else {
      return waveform::seek_error(record);
    }
  }
  const char* type_name() const override { return name; }
};

Tone make_tone(uint64_t samples, float frequency, float slide, float decay, float amplitude) {
  // Lengths count samples at 44,100 Hz, so 4410 samples is 0.1 s and 17640 is 0.4 s.
  return Tone{samples, 0.0f, frequency, slide, amplitude, decay, 44100};
}

Noise make_noise(uint64_t samples, float decay, float amplitude) { return Noise{samples, amplitude, decay, 12345}; }

Sequence make_sequence(const std::vector<corvale::sequence::Step>& steps, float volume) {
  Sequence sequence = corvale::sequence::new_sequence(steps);
  // The sequence's volume is set to the base level after it is built from the steps.
  sequence.volume = volume;
  return sequence;
}

}  // namespace

void play_tone(const AudioOutput& output, Tone tone) {
  if (!output.mixer) return;
  // The type name passed here is the one type_name reports to tests and error texts.
  mixer_add(*output.mixer, std::make_unique<EffectSource<Tone>>(tone, "corvale::waveform::Tone", std::nullopt));
}

void play_noise(const AudioOutput& output, Noise noise) {
  if (!output.mixer) return;
  mixer_add(*output.mixer, std::make_unique<EffectSource<Noise>>(noise, "corvale::waveform::Noise", std::nullopt));
}

void play_tones(AudioState& state, Sequence sequence) {
  // Drops the sequence when the state has no output or the output has no mixer.
  if (!state.output || !state.output->mixer) return;
  // Taken before the sequence is moved into the source in the next statement.
  std::optional<double> duration = corvale::sequence::total_duration(sequence);
  mixer_add(*state.output->mixer,
            std::make_unique<EffectSource<Sequence>>(std::move(sequence), "corvale::sequence::Sequence", duration));
}

// With master 1.0 and sfx 0.5 the base is 1.0 x 0.5 x 0.3 = 0.15.
float sfx_base(const AudioState& state) { return state.master_volume * state.sfx_volume * 0.3f; }

// At a base of 0.15 this tone plays at 0.15 x 0.6 = 0.09.
Tone menu_move_tone(float base) { return make_tone(1984, 700.0f, 0.0f, 0.9f, base * 0.6f); }
Tone menu_back_tone(float base) { return make_tone(5292, 450.0f, -200.0f, 0.95f, base * 0.7f); }
// Sequences take the base level unscaled as their volume; each step pairs a frequency with a
// length, as the header lists 600 Hz for 0.04 s.
Sequence menu_confirm_sequence(float base) { return make_sequence({{600.0f, 0.04f}, {900.0f, 0.06f}}, base); }
Noise dodge_noise(float base) { return make_noise(6615, 0.92f, base * 0.4f); }
Tone attack_tone(float base) { return make_tone(8820, 800.0f, -2000.0f, 0.98f, base); }
Sequence shot_sequence(float base) {
  return make_sequence({{1200.0f, 0.03f}, {1600.0f, 0.03f}, {2000.0f, 0.04f}}, base);
}
Noise hit_noise(float base) { return make_noise(4410, 0.95f, base); }
Tone hurt_tone(float base) { return make_tone(13230, 500.0f, -800.0f, 0.99f, base); }
Noise kill_noise(float base) { return make_noise(6615, 0.93f, base); }
Tone kill_tone(float base) { return make_tone(17640, 200.0f, -300.0f, 0.99f, base * 0.7f); }

void play_menu_move_sound(AudioState& state) {
  if (state.output) play_tone(*state.output, menu_move_tone(sfx_base(state)));
}

void play_menu_back_sound(AudioState& state) {
  if (state.output) play_tone(*state.output, menu_back_tone(sfx_base(state)));
}

void play_menu_confirm_sound(AudioState& state) {
  if (state.output) play_tones(state, menu_confirm_sequence(sfx_base(state)));
}

void play_dodge_sound(AudioState& state) {
  if (state.output) play_noise(*state.output, dodge_noise(sfx_base(state)));
}

void play_attack_sound(AudioState& state) {
  if (state.output) play_tone(*state.output, attack_tone(sfx_base(state)));
}

void play_shot_sound(AudioState& state) {
  if (state.output) play_tones(state, shot_sequence(sfx_base(state)));
}

void play_game_event_sound(AudioState& state, uint8_t kind) {
  if (!state.output) return;
  const float base = sfx_base(state);
  // The byte is cast to GameEventKind; values outside 4 to 7 reach the default and make no sound.
  switch (static_cast<GameEventKind>(kind)) {
    case GameEventKind::EnemyHit:
    case GameEventKind::Deflect: play_noise(*state.output, hit_noise(base)); break;
    case GameEventKind::PlayerHurt: play_tone(*state.output, hurt_tone(base)); break;
    case GameEventKind::EnemyKilled:
      // A kill adds two sources, a noise and then a tone, both within this one call.
      play_noise(*state.output, kill_noise(base));
      play_tone(*state.output, kill_tone(base));
      break;
    default: break;
  }
}

}  // namespace ulvena
