// The game events an update queues for the rooms that answer them (hit stop, shake, sounds), one definition.
#pragma once
#include <cstdint>

namespace ulvena {

// Who dealt a hit (the parameter byte of an EnemyHit event).
enum class HitSource : uint8_t { Combo1 = 0, Combo2 = 1, Combo3 = 2, Shot = 3, EnemyAttack = 4 };

// Kinds of GameEvent.
enum class GameEventKind : uint8_t { EnemyHit = 4, PlayerHurt = 5, EnemyKilled = 6, Deflect = 7 };

// 8 bytes: what happened in this update (or, for the player's hurt, in the last one).
struct GameEvent {
  uint8_t kind = 0;       // a GameEventKind
  uint8_t parameter = 0;  // a HitSource for EnemyHit; 4 for PlayerHurt
  float value = 0.0f;     // damage
};
static_assert(sizeof(GameEvent) == 8);

}  // namespace ulvena
