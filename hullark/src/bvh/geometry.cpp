// Debug text of the collision world's Vector.
#include "hullark/src/bvh/geometry.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <ostream>
#include <sstream>
#include <string>

namespace hullark {
namespace {

// Shortest digits that read back as the same f32, always with a fractional part ("1.0", "0.1", "100000.0");
// magnitudes below 1e-4 or from 1e16 on (zero excepted) in exponent form without padding ("1e-5", "1.5e16").
void write_float(std::ostream& out, float v) {
  if (!std::isfinite(v)) {
    out << (v != v ? "NaN" : v > 0 ? "inf" : "-inf");
    return;
  }
  // The shortest round-trip digits come from the scientific form, "-d.ddde-05"; fixed notation would print the
  // exact binary value of large numbers (999999986991104 for 1e15) instead.
  char buf[64];
  auto result = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  const std::string text(buf, result.ptr);
  const size_t e = text.find('e');
  const int power = std::stoi(text.substr(e + 1));
  std::string digits;
  for (char c : text.substr(0, e))
    if (c >= '0' && c <= '9') digits += c;
  const char* sign = std::signbit(v) ? "-" : "";
  const float magnitude = std::fabs(v);
  if (v != 0.0f && (magnitude < 1e-4f || magnitude >= 1e16f)) {
    out << sign << digits[0];
    if (digits.size() > 1) out << '.' << digits.substr(1);
    out << 'e' << power;
  } else if (power >= 0) {
    digits.resize(std::max(digits.size(), static_cast<size_t>(power) + 1), '0');
    std::string fraction = digits.substr(power + 1);
    out << sign << digits.substr(0, power + 1) << '.' << (fraction.empty() ? "0" : fraction);
  } else {
    out << sign << "0." << std::string(static_cast<size_t>(-power - 1), '0') << digits;
  }
}

}  // namespace

std::string float_text(float v) {
  std::ostringstream out;
  write_float(out, v);
  return out.str();
}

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
