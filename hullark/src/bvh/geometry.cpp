// Debug text of the collision world's Vector.
#include "hullark/src/bvh/geometry.h"

#include <charconv>
#include <cmath>
#include <ostream>
#include <string>

namespace hullark {
namespace {

// Shortest text that reads back as the same f32, without exponent, always with a fractional part ("1.0").
void write_float(std::ostream& out, float v) {
  char buf[64];
  auto result = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  std::string text(buf, result.ptr);
  if (std::isfinite(v) && text.find('.') == std::string::npos) text += ".0";
  out << text;
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const Vector& v) {
  out << "Vector { x: ";
  write_float(out, v.x);
  out << ", y: ";
  write_float(out, v.y);
  out << ", z: ";
  write_float(out, v.z);
  return out << " }";
}

}  // namespace hullark
