/*
 * Holds the longer operations of PointVector: normalizing, blending, turning, printing and
 * hashing. They return new values and leave the point as it is.
 */
#include <inkline/src/types/point_vector.h>

#include <cmath>
#include <functional>
#include <sstream>

namespace inkline {

namespace {

// Equal values come back exactly, without rounding. The repeat test in getStrokePoints needs this
// to recognize an unmoved point.
double mix(double a, double b, double t) { return a == b ? a : a * (1 - t) + b * t; }

}  // namespace

PointVector PointVector::unit() const {
  const double length = std::sqrt(x_ * x_ + y_ * y_);
  // Points in the same place have no direction; the zero vector avoids a division by zero.
  if (length == 0) return {0, 0};
  return {x_ / length, y_ / length};
}

PointVector PointVector::lerp(const PointVector& other, double t) const {
  if (!std::isfinite(x_) || !std::isfinite(y_)) return other;
  if (!std::isfinite(other.x_) || !std::isfinite(other.y_)) return *this;
  std::optional<double> pressure;
  if (pressure_ || other.pressure_) {
    const double a = pressure_.value_or(*other.pressure_);
    const double b = other.pressure_.value_or(*pressure_);
    pressure = mix(a, b, t);
  }
  return {mix(x_, other.x_, t), mix(y_, other.y_, t), pressure};
}

PointVector PointVector::rotAround(const PointVector& center, double radians) const {
  return rotAround(center, std::sin(radians), std::cos(radians));
}

double PointVector::distanceTo(const PointVector& other) const { return std::sqrt(distanceSquaredTo(other)); }

std::string PointVector::toString() const {
  std::ostringstream out;
  out << "PointVector(" << x_ << ", " << y_ << ", ";
  if (pressure_)
    out << *pressure_;
  else
    out << "null";
  out << ")";
  return out.str();
}

// Pressure is left out, so points that differ only in it collide, while equal points still hash
// alike. The shifts make the order of x and y count.
std::size_t hashValue(const PointVector& point) {
  const std::size_t hx = std::hash<double>{}(point.x());
  return hx ^ (std::hash<double>{}(point.y()) + 0x9e3779b97f4a7c15ULL + (hx << 6) + (hx >> 2));
}

}  // namespace inkline
