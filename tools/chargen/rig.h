// The character skeleton (joint names, parents, rest positions from a body build), skin weights and poses.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tools/chargen/rig_math.h"

namespace chargen {

enum Joint : int {
  kHips,
  kSpine,
  kChest,
  kNeck,
  kHead,
  kShoulderL,
  kUpperArmL,
  kForearmL,
  kHandL,
  kShoulderR,
  kUpperArmR,
  kForearmR,
  kHandR,
  kThighL,
  kShinL,
  kFootL,
  kToeL,
  kThighR,
  kShinR,
  kFootR,
  kToeR,
  kHair1,
  kHair2,
  kHair3,
  // The gown's panels (front, left, back, right), each a hip-to-knee joint and a knee-to-hem joint. Only skirts
  // are weighted to them.
  kGownF1,
  kGownF2,
  kGownL1,
  kGownL2,
  kGownB1,
  kGownB2,
  kGownR1,
  kGownR2,
  kJointCount
};

extern const std::array<const char*, kJointCount> kJointNames;
extern const std::array<int, kJointCount> kJointParents;  // -1 for the root joint

// Proportions of one figure, as fractions of its height unless said otherwise.
struct Build {
  float height = 0.93f;      // world units, feet at y = 0
  float leg = 0.42f;         // hip joint to ankle
  float head = 0.1f;         // head half-height
  float shoulders = 0.13f;   // half width at the shoulder joints
  float hips = 0.07f;        // half distance between the hip joints
  float waist = 0.08f;       // half width of the waist
  float chest = 0.105f;      // half width of the chest
  float depth = 1.0f;        // front-to-back scale of the torso
  float limbs = 1.0f;        // thickness of arms and legs
  float arm = 0.15f;         // upper arm length; the forearm is 0.93 of it
  float arm_spread = 0.26f;  // radians between the hanging arm and the vertical in the rest pose
};

// Rest pose: every joint unrotated, so a joint's transform is only its offset from the parent.
struct Skeleton {
  Build build;
  std::array<V3, kJointCount> at{};  // world position of each joint
  V3 head_centre;
  V3 head_radii;
  V3 arm_dir[2];  // unit direction of the hanging arm, [0] left (+x), [1] right
  float ankle_y = 0, crotch_y = 0;
  float forearm = 0, hand = 0;
  // Joint indices by side: 0 left, 1 right.
  static int upper_arm(int side) { return side ? kUpperArmR : kUpperArmL; }
  static int forearm_joint(int side) { return side ? kForearmR : kForearmL; }
  static int hand_joint(int side) { return side ? kHandR : kHandL; }
  static int shoulder(int side) { return side ? kShoulderR : kShoulderL; }
  static int thigh(int side) { return side ? kThighR : kThighL; }
  static int shin(int side) { return side ? kShinR : kShinL; }
  static int foot(int side) { return side ? kFootR : kFootL; }
  static int toe(int side) { return side ? kToeR : kToeL; }
  // Gown panel joints: panel 0 front, 1 left, 2 back, 3 right; level 0 at the hips, 1 at the knees.
  static int gown(int panel, int level) { return kGownF1 + panel * 2 + level; }
};
Skeleton make_skeleton(const Build& b);

// Up to four joint influences whose weights are multiples of 1/1024 summing to exactly 1.
struct Skin {
  std::array<uint8_t, 4> joints{};
  std::array<float, 4> weights{1, 0, 0, 0};
};
Skin make_skin(std::vector<std::pair<int, float>> influences);

// Weights along a chain of joints: the segment from knot i to knot i + 1 belongs to knot i's joint, and each
// interior knot blends its two neighbours over +-blend around it.
struct Chain {
  struct Knot {
    float s;
    int joint;
    float blend;
  };
  std::vector<Knot> knots;  // parameters increasing
  Skin at(float s) const;
};

// A skirt's rest outline for the gown panel joints to keep the legs inside: (height, front z, back z) rows from
// the top down, and the hem's height. Empty for a figure without a skirt.
struct GownShape {
  struct Row {
    float y, front, back;
  };
  std::vector<Row> rows;
  float hem_y = 0;
  float clearance = 0;  // room kept between leg and cloth
};

// A pose: local rotations of every joint plus the hips' offset from rest.
struct Pose {
  std::array<Quat, kJointCount> rot{};
  V3 root{};
};

}  // namespace chargen
