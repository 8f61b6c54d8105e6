// The mannequin body and the clothing layers built over it: every garment follows the body's limbs, so it bends
// with the same weights.
#pragma once
#include <string>

#include "tools/chargen/art.h"
#include "tools/chargen/figure.h"

namespace chargen {

class Dresser {
 public:
  Dresser(Figure& fig, Rgb skin);

  Figure& fig;
  const Skeleton& sk;
  float H;  // figure height
  Limb torso, neck, arm[2], hand[2], leg[2], foot[2];
  // Distances along the limbs: the torso's from the crotch upward, the leg's from above the hip joint down.
  float s_waist = 0, s_hip = 0, s_chest = 0, s_armpit = 0, s_neck = 0;
  float s_elbow = 0, s_wrist = 0;
  float s_knee = 0, s_ankle = 0;

  // The featureless body ("body") and the head with its painted face ("face").
  void body(const FaceStyle& face);

  // Clothing over the torso from s0 to s1 (bottom capped when `seat`), both sleeves, both legs, both feet, hands.
  void torso_layer(Surface& s, Rgb c, float s0, float s1, float grow, bool seat = false, float flare = 0);
  void sleeves(Surface& s, Rgb c, float s0, float s1, float grow, float cuff_flare = 0);
  void legs(Surface& s, Rgb c, float s0, float s1, float grow, float flare = 0);
  void feet(Surface& s, Rgb c, float grow, float shaft = 0);  // shoes; `shaft` high boots up the leg
  void gloves(Surface& s, Rgb c, float cuff);                 // mittens and a cuff up the forearm
  // A skirt or coat tail from torso height s_top down to `length` below the crotch, flaring out by `flare`, with
  // `ease` more room from the waist to the hips for the thighs to swing under it.
  void skirt(Surface& s, Rgb c, float s_top, float length, float top_grow, float flare, int sides = 16,
             float ease = 0);
  // A band around the torso (belt, sash) at s, `height` tall.
  void band(Surface& s, Rgb c, float s_centre, float height, float grow);

  // Hair: a shell over the head whose lower edge runs from `fringe` (latitude at the front, radians) to `back`
  // (latitude behind), `bulk` thick, with `spikes` points along the fringe and crown, `flare` outwards at the edge.
  void hair_shell(Surface& s, Rgb c, float fringe, float back, float bulk, int spikes, float spike_len, float flare = 0,
                  float side_drop = 0);
  // A tail of hair from the back of the head, weighted along the two hair joints.
  void ponytail(Surface& s, Rgb c, V3 root, float len, float radius, float droop);
  // A point `out` beyond the surface of the hair shell (or of the head where the shell does not reach).
  V3 hair_point(float lat, float lon, float out) const;
  Skin head_skin() const;
  V3 head_point(float lat, float lon, float scale) const;  // a point on (or off) the head's ellipsoid

 private:
  // The last hair shell's shape: its lower edge and how far it stands off the head.
  struct Shell {
    float fringe = 0, back = 0, bulk = 0;
    int spikes = 0;
    float spike_len = 0, flare = 0, side_drop = 0;
    float edge(float lon) const;
    float zig(float lon) const;
    float scale(float lat, float lon) const;
  };
  Shell shell_;
  Skin torso_skin(V3 p) const;
};

// Blend of two skins, t of the way to b.
Skin blend(const Skin& a, const Skin& b, float t);

}  // namespace chargen
