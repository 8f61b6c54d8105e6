// Mat4's identity and product, shared by the skinning of character models and the renderer's transforms.
#include "src/base/math.h"

namespace ulvena {

Mat4 mat4_identity() {
  Mat4 r;
  r.at(0, 0) = r.at(1, 1) = r.at(2, 2) = r.at(3, 3) = 1.0f;
  return r;
}

Mat4 operator*(const Mat4& a, const Mat4& b) {
  Mat4 r;
  for (int c = 0; c < 4; ++c)
    for (int row = 0; row < 4; ++row) {
      float sum = 0.0f;
      for (int k = 0; k < 4; ++k) sum += a.at(row, k) * b.at(k, c);
      r.at(row, c) = sum;
    }
  return r;
}

}  // namespace ulvena
