// Vector's debug text, as the game's messages print positions.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

#include "hullark/src/bvh/geometry.h"

namespace hullark {
namespace {

TEST(VectorText, NamesTheTypeAndItsFieldsWithShortestFloats) {
  struct Case {
    Vector v;
    const char* text;
  };
  const Case cases[] = {
      {{1.0f, -2.5f, 0.1f}, "Vector { x: 1.0, y: -2.5, z: 0.1 }"},
      {{0.0f, 34.0f, -47.0f}, "Vector { x: 0.0, y: 34.0, z: -47.0 }"},
      {{1.0f / 3.0f, 0.5f, 100000.0f}, "Vector { x: 0.33333334, y: 0.5, z: 100000.0 }"},
      // Exponent form below 1e-4 and from 1e16 on; zero and the values just inside stay plain.
      {{1e-5f, -0.0001f, 0.00009999999f}, "Vector { x: 1e-5, y: -0.0001, z: 9.999999e-5 }"},
      {{1e16f, -1.5e20f, 1e15f}, "Vector { x: 1e16, y: -1.5e20, z: 1000000000000000.0 }"},
      {{-0.0f, 2.5e-38f, 0.0f}, "Vector { x: -0.0, y: 2.5e-38, z: 0.0 }"},
      {{-123.456f, 0.001f, 7e-3f}, "Vector { x: -123.456, y: 0.001, z: 0.007 }"},
      {{std::nanf(""), std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()},
       "Vector { x: NaN, y: inf, z: -inf }"},
  };
  for (const Case& c : cases) {
    std::ostringstream out;
    out << c.v;
    EXPECT_EQ(out.str(), c.text);
  }
}

}  // namespace
}  // namespace hullark
