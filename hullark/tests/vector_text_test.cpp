// Vector's debug text, as the game's messages print positions.
#include <gtest/gtest.h>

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
  };
  for (const Case& c : cases) {
    std::ostringstream out;
    out << c.v;
    EXPECT_EQ(out.str(), c.text);
  }
}

}  // namespace
}  // namespace hullark
