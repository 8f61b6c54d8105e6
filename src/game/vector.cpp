// Debug text of the small value types.
#include "src/game/vector.h"

#include <cstdio>

namespace ulvena {
namespace {

// Shortest text that reads back as the same f32, always with a fractional part ("1.0", "0.5").
void write_float(std::ostream& out, float v) {
  char buf[64];
  for (int precision = 1; precision <= 9; ++precision) {
    std::snprintf(buf, sizeof buf, "%.*g", precision, static_cast<double>(v));
    if (std::strtof(buf, nullptr) == v) break;
  }
  std::string text = buf;
  if (std::isfinite(v) && text.find_first_of(".e") == std::string::npos) text += ".0";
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

}  // namespace ulvena
