// Painted images of the characters: faces, hair strands and cloth, encoded as PNG or JPEG.
#pragma once
#include <cstdint>
#include <vector>

#include "tools/chargen/figure.h"
#include "tools/levelgen/textures.h"

namespace chargen {

using levelgen::Image;

struct FaceStyle {
  Rgb skin, iris, brow, lips;
  float eye_size = 1.0f;    // scales the eye ellipse
  float eye_tilt = 0.0f;    // outer corners up (>0) or down
  float brow_angle = 0.0f;  // inner ends down (>0, stern) or up
  float brow_weight = 1.0f;
  float mouth_width = 1.0f;
  float smile = 0.5f;  // curve of the mouth, 0 straight
  bool freckles = false;
  bool blush = false;
  bool lashes = false;
};

// The head's texture: u runs once around the head with the face at u = 0.25, v from crown (0) to chin (1).
Image paint_face(const FaceStyle& f);

enum class Cloth { Plain, Weave, Knit, Leather, Stripes, Check, Hair, Metal, Embroidery };
// A light texture (mostly grey values, the vertex colour gives the hue); `accent` colours the Check and
// Embroidery patterns.
Image paint_cloth(Cloth kind, int size, uint64_t seed, Rgb accent = {});

EncodedImage encode(const std::string& name, const Image& img, bool jpeg);

}  // namespace chargen
