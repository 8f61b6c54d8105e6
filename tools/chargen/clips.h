// The nine animation clips of every character, posed on its own skeleton.
#pragma once
#include <string>
#include <vector>

#include "tools/chargen/rig.h"

namespace chargen {

// How the game plays the clips: it draws the model at twice its size and moves the player at 6 units a second
// whenever Walk or Run plays, so a planted foot has to travel backwards at 3 model units a second.
constexpr float kGameScale = 2.0f;
constexpr float kGameMoveSpeed = 6.0f;
constexpr float kModelMoveSpeed = kGameMoveSpeed / kGameScale;
constexpr float kModelGravity = 20.0f / kGameScale;  // the player's fall, model units per second squared

struct Clip {
  std::string name;
  bool loops = false;
  std::vector<float> times;  // one shared time track, from 0
  std::vector<Pose> poses;   // one pose per time
};

// "Idle", "Walk", "Run", "Attack1", "Attack2", "Attack3", "Dodge", "Hurt", "Fall", in that order. `vigour`
// scales the swing of arms and stride (a heavy figure moves less, a light one more).
std::vector<Clip> make_clips(const Skeleton& sk, float vigour, const GownShape& gown = {});

}  // namespace chargen
