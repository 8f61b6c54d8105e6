// Sound effects: Tone, Noise and Sequence sources sent to the mixer, and the game's table of effects.
#pragma once
#include <cstdint>

#include "corvale/corvale.h"
#include "src/audio/music.h"

namespace ulvena {

// Sends one source to the output's mixer (converted there from one channel at 44,100 Hz). Never blocks;
// the game keeps nothing of it. Callers skip these when the output is absent.
void play_tone(const AudioOutput& output, corvale::waveform::Tone tone);
void play_noise(const AudioOutput& output, corvale::waveform::Noise noise);
// Without an output the sequence is dropped; otherwise it is sent with its total duration attached.
void play_tones(AudioState& state, corvale::sequence::Sequence sequence);

// master x sfx x 0.3, the level every effect is scaled from.
float sfx_base(const AudioState& state);

// The effects' sources, built from a base level.
corvale::waveform::Tone menu_move_tone(float base);             // 1984 samples, 700 Hz, base x 0.6
corvale::waveform::Tone menu_back_tone(float base);             // 5292 samples, 450 Hz falling 200 Hz/s, base x 0.7
corvale::sequence::Sequence menu_confirm_sequence(float base);  // 600 Hz 0.04 s, 900 Hz 0.06 s
corvale::waveform::Noise dodge_noise(float base);               // 6615 samples, base x 0.4
corvale::waveform::Tone attack_tone(float base);                // 8820 samples, 800 Hz falling 2000 Hz/s
corvale::sequence::Sequence shot_sequence(float base);          // 1200, 1600, 2000 Hz
corvale::waveform::Noise hit_noise(float base);                 // enemy hit and deflection: 4410 samples
corvale::waveform::Tone hurt_tone(float base);                  // 13230 samples, 500 Hz falling 800 Hz/s
corvale::waveform::Noise kill_noise(float base);                // 6615 samples
corvale::waveform::Tone kill_tone(float base);                  // 17640 samples, 200 Hz falling 300 Hz/s, base x 0.7

// Each plays its effect at the state's volumes; nothing is built when the output is absent.
void play_menu_move_sound(AudioState& state);
void play_menu_back_sound(AudioState& state);
void play_menu_confirm_sound(AudioState& state);
void play_dodge_sound(AudioState& state);
void play_attack_sound(AudioState& state);
void play_shot_sound(AudioState& state);

// Plays the sound of a game event kind (a GameEventKind byte): enemy hit and deflection a noise, player hurt a
// tone, enemy killed a noise, then a tone; other kinds make no sound.
void play_game_event_sound(AudioState& state, uint8_t kind);

}  // namespace ulvena
