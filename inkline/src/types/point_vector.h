#pragma once

#include <QPointF>

#include <optional>
#include <string>

namespace inkline {

// A point of a stroke with the pen's pressure, if it has one. It converts to
// and compares with QPointF, so an outline is directly a list of offsets.
class PointVector {
 public:
  constexpr PointVector() = default;
  constexpr PointVector(double x, double y, std::optional<double> pressure = std::nullopt)
      : x_(x), y_(y), pressure_(pressure) {}
  constexpr explicit PointVector(QPointF point) : x_(point.x()), y_(point.y()) {}

  constexpr double x() const { return x_; }
  constexpr double y() const { return y_; }
  constexpr const std::optional<double>& pressure() const { return pressure_; }
  constexpr QPointF toOffset() const { return QPointF(x_, y_); }

  // Pressure: our own, else the other's.
  PointVector operator+(const PointVector& other) const {
    return {x_ + other.x_, y_ + other.y_, pressure_ ? pressure_ : other.pressure_};
  }
  PointVector operator+(QPointF other) const { return {x_ + other.x(), y_ + other.y(), pressure_}; }
  // Pressure: the other's when it has one, else our own.
  PointVector operator-(const PointVector& other) const {
    return {x_ - other.x_, y_ - other.y_, other.pressure_ ? other.pressure_ : pressure_};
  }
  PointVector operator-(QPointF other) const { return {x_ - other.x(), y_ - other.y(), pressure_}; }
  PointVector operator*(double factor) const { return {x_ * factor, y_ * factor, pressure_}; }
  PointVector operator-() const { return {-x_, -y_, pressure_}; }

  // The following drop the pressure.
  PointVector project(const PointVector& v, double distance) const {
    return {x_ + v.x_ * distance, y_ + v.y_ * distance};
  }
  PointVector unit() const;
  PointVector perpendicular() const { return {y_, -x_}; }

  // Non-finite coordinates on either side give the other point unchanged.
  PointVector lerp(const PointVector& other, double t) const;
  PointVector rotAround(const PointVector& center, double radians) const;
  // The same by an angle given as its sine and cosine.
  PointVector rotAround(const PointVector& center, double sine, double cosine) const {
    const double px = x_ - center.x_, py = y_ - center.y_;
    return {px * cosine - py * sine + center.x_, px * sine + py * cosine + center.y_, pressure_};
  }
  PointVector copyWith(std::optional<double> pressure) const { return {x_, y_, pressure}; }

  double distanceTo(const PointVector& other) const;
  double distanceSquaredTo(const PointVector& other) const {
    const double dx = x_ - other.x_, dy = y_ - other.y_;
    return dx * dx + dy * dy;
  }
  double dot(const PointVector& other) const { return x_ * other.x_ + y_ * other.y_; }

  // Against another PointVector the pressures count too (two absent ones are equal).
  bool operator==(const PointVector& other) const {
    return x_ == other.x_ && y_ == other.y_ && pressure_ == other.pressure_;
  }
  bool operator==(QPointF other) const { return x_ == other.x() && y_ == other.y(); }

  // "PointVector(x, y, pressure)", an absent pressure as "null".
  std::string toString() const;

 private:
  double x_ = 0;
  double y_ = 0;
  std::optional<double> pressure_;
};

std::size_t hashValue(const PointVector& point);

}  // namespace inkline
