#include <application/handlers/unistroke_recognizer.h>

#include <QLineF>
#include <QRectF>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quillet {

namespace {

double pathLength(const std::vector<QPointF>& points) {
  double length = 0;
  for (std::size_t i = 1; i < points.size(); ++i) length += QLineF(points[i - 1], points[i]).length();
  return length;
}

QPointF centroid(const std::vector<QPointF>& points) {
  QPointF sum;
  for (const QPointF& p : points) sum += p;
  return points.empty() ? sum : sum / static_cast<double>(points.size());
}

QRectF bounds(const std::vector<QPointF>& points) {
  double minX = points.front().x(), maxX = minX, minY = points.front().y(), maxY = minY;
  for (const QPointF& p : points) {
    minX = std::min(minX, p.x()), maxX = std::max(maxX, p.x());
    minY = std::min(minY, p.y()), maxY = std::max(maxY, p.y());
  }
  return QRectF(QPointF(minX, minY), QPointF(maxX, maxY));
}

// Centred points as one vector of unit length.
std::vector<QPointF> unitVector(const std::vector<QPointF>& points) {
  double sum = 0;
  for (const QPointF& p : points) sum += p.x() * p.x() + p.y() * p.y();
  const double magnitude = std::sqrt(sum);
  std::vector<QPointF> result;
  result.reserve(points.size());
  for (const QPointF& p : points) result.push_back(magnitude > 0 ? p / magnitude : p);
  return result;
}

std::vector<QPointF> polyline(std::vector<QPointF> corners, bool close) {
  if (close) corners.push_back(corners.front());
  return corners;
}

std::vector<QPointF> circleOutline() {
  std::vector<QPointF> points;
  for (int i = 0; i <= 64; ++i) {
    const double a = 2 * std::numbers::pi * i / 64;
    points.emplace_back(std::cos(a) * 100, std::sin(a) * 100);
  }
  return points;
}

std::vector<QPointF> starOutline() {
  std::vector<QPointF> points;
  // A pentagram drawn in one stroke: every second tip of a regular pentagon.
  for (int i = 0; i <= 5; ++i) {
    const double a = -std::numbers::pi / 2 + 2 * (2 * std::numbers::pi / 5) * i;
    points.emplace_back(std::cos(a) * 100, std::sin(a) * 100);
  }
  return points;
}

}  // namespace

UnistrokeRecognizer::UnistrokeRecognizer()
    : templates_({
          makeTemplate("line", {QPointF(0, 0), QPointF(200, 0)}),
          makeTemplate("circle", circleOutline()),
          makeTemplate("rectangle", polyline({{0, 0}, {200, 0}, {200, 200}, {0, 200}}, true)),
          makeTemplate("triangle", polyline({{100, 0}, {200, 173}, {0, 173}}, true)),
          makeTemplate("star", starOutline()),
      }) {}

UnistrokeRecognizer::Template UnistrokeRecognizer::makeTemplate(QString name, const std::vector<QPointF>& points) {
  std::vector<QPointF> reversedPoints(points.rbegin(), points.rend());
  return Template{std::move(name), normalize(points), normalize(reversedPoints)};
}

std::vector<QPointF> UnistrokeRecognizer::resample(const std::vector<QPointF>& input) {
  if (input.size() < 2) return {};
  const double interval = pathLength(input) / (sampleCount - 1);
  if (!(interval > 0) || !std::isfinite(interval)) return {};
  std::vector<QPointF> points{input.front()};
  points.reserve(sampleCount);
  double carried = 0;
  QPointF previous = input.front();
  for (std::size_t i = 1; i < input.size(); ++i) {
    QPointF current = input[i];
    double segment = QLineF(previous, current).length();
    while (carried + segment >= interval && points.size() < sampleCount) {
      const double t = (interval - carried) / segment;
      const QPointF point = previous + (current - previous) * t;
      points.push_back(point);
      previous = point;
      segment = QLineF(previous, current).length();
      carried = 0;
    }
    carried += segment;
    previous = current;
  }
  // Rounding can leave the last sample short.
  while (points.size() < sampleCount) points.push_back(input.back());
  return points;
}

std::vector<QPointF> UnistrokeRecognizer::normalize(const std::vector<QPointF>& input) {
  if (input.size() < 2) return {};
  // Scaled before resampling, so that the samples are spread evenly over the
  // square outline and not over the drawn one. No turn to an indicative
  // angle: the comparison finds the best rotation itself.
  const QRectF box = bounds(input);
  double sx = box.width() > 0 ? squareSize / box.width() : 1;
  double sy = box.height() > 0 ? squareSize / box.height() : 1;
  // A thin stroke would be blown up to noise on its short axis: keep its proportions.
  if (std::min(box.width(), box.height()) < 0.3 * std::max(box.width(), box.height())) sx = sy = std::min(sx, sy);
  std::vector<QPointF> scaled;
  scaled.reserve(input.size());
  for (const QPointF& p : input) scaled.emplace_back(p.x() * sx, p.y() * sy);
  std::vector<QPointF> points = resample(scaled);
  const QPointF c = centroid(points);
  for (QPointF& p : points) p -= c;
  return points;
}

double UnistrokeRecognizer::lineDeviation(const std::vector<QPointF>& input) {
  const std::vector<QPointF> points = resample(input);
  if (points.empty()) return 0;
  const QRectF box = bounds(points);
  const double scale = squareSize / std::max(box.width(), box.height());
  const QPointF a = points.front() * scale, b = points.back() * scale;
  const QPointF d = b - a;
  const double length = std::hypot(d.x(), d.y());
  double sum = 0;
  for (const QPointF& raw : points) {
    const QPointF p = raw * scale;
    // A closed stroke has no line through its ends: measure from the first point.
    sum += length > 0 ? std::abs(d.x() * (p.y() - a.y()) - d.y() * (p.x() - a.x())) / length
                      : std::hypot(p.x() - a.x(), p.y() - a.y());
  }
  return sum / static_cast<double>(points.size());
}

double UnistrokeRecognizer::optimalCosineDistance(const std::vector<QPointF>& a, const std::vector<QPointF>& b) {
  const std::vector<QPointF> u = unitVector(a), v = unitVector(b);
  double dot = 0, cross = 0;
  for (std::size_t i = 0; i < std::min(u.size(), v.size()); ++i) {
    dot += u[i].x() * v[i].x() + u[i].y() * v[i].y();
    cross += u[i].x() * v[i].y() - u[i].y() * v[i].x();
  }
  // max over θ of dot·cos θ + cross·sin θ.
  return std::acos(std::clamp(std::hypot(dot, cross), -1.0, 1.0));
}

std::optional<UnistrokeRecognizer::Result> UnistrokeRecognizer::recognize(const std::vector<QPointF>& points) const {
  if (points.size() < sampleCount) return std::nullopt;
  const std::vector<QPointF> candidate = normalize(points);
  if (candidate.empty()) return std::nullopt;
  if (lineDeviation(points) <= lineTolerance) return Result{"line", 0};
  std::optional<Result> best;
  for (const Template& t : templates_) {
    for (const auto* outline : {&t.points, &t.reversed}) {
      if (outline->size() != candidate.size()) continue;
      const double distance = optimalCosineDistance(candidate, *outline);
      if (!best || distance < best->distance) best = Result{t.name, distance};
    }
  }
  if (!best || best->distance > maxDistance) return std::nullopt;
  return best;
}

}  // namespace quillet
