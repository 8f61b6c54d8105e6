// The nine animation clips of every character, posed on its own skeleton.
#pragma once
#include <string>
#include <vector>

#include "tools/chargen/rig.h"

namespace chargen {

struct Clip {
  std::string name;
  bool loops = false;
  std::vector<float> times;  // one shared time track, from 0
  std::vector<Pose> poses;   // one pose per time
};

// "Idle", "Walk", "Run", "Attack1", "Attack2", "Attack3", "Dodge", "Hurt", "Fall", in that order. `vigour`
// scales the swing of arms and stride (a heavy figure moves less, a light one more).
std::vector<Clip> make_clips(const Skeleton& sk, float vigour);

}  // namespace chargen
