/*
 * Recognises a single stroke as one of a few shapes and places that shape in the stroke's own
 * coordinates. Templates and strokes pass through the same normalize step, so their points can be
 * paired by index and compared by angle. recognize first tests for a line, otherwise takes the
 * nearest template, then places the winner on the raw points and scores the fit. Everything but
 * the template list is static or a free function without shared state, and the list is only read
 * after construction.
 */
#include <application/handlers/unistroke_recognizer.h>

#include <QLineF>
#include <QRectF>

#include <algorithm>
#include <cmath>
#include <limits>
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

// Needs at least one point, since it starts from the first; callers check for that beforehand.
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
  // Dividing by the magnitude takes size out of the comparison. Points that all lie on the origin
  // are kept as they are, which avoids dividing by zero.
  const double magnitude = std::sqrt(sum);
  std::vector<QPointF> result;
  result.reserve(points.size());
  for (const QPointF& p : points) result.push_back(magnitude > 0 ? p / magnitude : p);
  return result;
}

double distanceToSegment(QPointF p, QPointF a, QPointF b) {
  const QPointF d = b - a;
  const double length2 = d.x() * d.x() + d.y() * d.y();
  // The projection of p, held within the segment: for a (0, 0), b (10, 0) and p (13, 4), t is 1.3,
  // clamped to 1, so the distance is measured to b and is 5. A segment of no length counts as the
  // point a.
  const double t =
      length2 > 0 ? std::clamp(((p.x() - a.x()) * d.x() + (p.y() - a.y()) * d.y()) / length2, 0.0, 1.0) : 0.0;
  const QPointF q = a + d * t;
  return std::hypot(p.x() - q.x(), p.y() - q.y());
}

double distanceToPolyline(QPointF p, const std::vector<QPointF>& line) {
  // Stays infinite for a line of fewer than two points, which has no segment to measure.
  double best = std::numeric_limits<double>::infinity();
  for (std::size_t i = 1; i < line.size(); ++i) best = std::min(best, distanceToSegment(p, line[i - 1], line[i]));
  return best;
}

// The mean distance of the points of `from` from the polyline `to`.
double meanDistance(const std::vector<QPointF>& from, const std::vector<QPointF>& to) {
  double sum = 0;
  for (const QPointF& p : from) sum += distanceToPolyline(p, to);
  // Needs a non-empty `from`; score checks both samplings before it calls this.
  return sum / static_cast<double>(from.size());
}

// The outline of the placed shape, as the editor draws it.
std::vector<QPointF> outlineOf(const QString& name, QPointF first, QPointF second) {
  // Handled before the box is built, because the ends of a line may lie in any order.
  if (name == "line") return {first, second};
  const QRectF box(first, second);
  if (name == "circle") {
    std::vector<QPointF> points;
    for (int i = 0; i <= 64; ++i) {
      const double a = 2 * std::numbers::pi * i / 64;
      points.push_back(box.center() + QPointF(std::cos(a) * box.width() / 2, std::sin(a) * box.height() / 2));
    }
    return points;
  }
  if (name == "rectangle") return {box.topLeft(), box.topRight(), box.bottomRight(), box.bottomLeft(), box.topLeft()};
  // Reached by every remaining name, in practice the triangle: place gives no placement for the
  // star, so score never asks for its outline.
  const QPointF apex(box.center().x(), box.top());
  return {apex, box.bottomRight(), box.bottomLeft(), apex};
}

std::vector<QPointF> polyline(std::vector<QPointF> corners, bool close) {
  if (close) corners.push_back(corners.front());
  return corners;
}

// The 65 points repeat the first at the end, which closes the circle. The radius does not matter,
// as normalize rescales it.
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
    // Each step turns by 144 degrees from the tip at -90, so after five steps the angle has gone
    // round twice and the stroke ends where it began.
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

// Points are compared by index, so a shape drawn the other way round would not match; the reversed
// copy covers that.
UnistrokeRecognizer::Template UnistrokeRecognizer::makeTemplate(QString name, const std::vector<QPointF>& points) {
  std::vector<QPointF> reversedPoints(points.rbegin(), points.rend());
  return Template{std::move(name), normalize(points), normalize(reversedPoints)};
}

std::vector<QPointF> UnistrokeRecognizer::resample(const std::vector<QPointF>& input) {
  if (input.size() < 2) return {};
  // 64 samples have 63 gaps between them.
  const double interval = pathLength(input) / (sampleCount - 1);
  if (!(interval > 0) || !std::isfinite(interval)) return {};
  std::vector<QPointF> points{input.front()};
  points.reserve(sampleCount);
  double carried = 0;
  QPointF previous = input.front();
  for (std::size_t i = 1; i < input.size(); ++i) {
    QPointF current = input[i];
    double segment = QLineF(previous, current).length();
    // carried is the path walked since the last sample and is below interval on entry, so segment
    // is positive when divided by. With an interval of 2 and path points at 0 and 3, a sample
    // falls at 2 and 1 is carried; the next one then lies 1 into the following segment, at 4.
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
  // An axis without extent gets a factor of 1 instead of a division by zero. For a 200 by 20
  // stroke the factors are 1.25 and 12.5; as 20 is below 0.3 of 200, both become 1.25.
  double sx = box.width() > 0 ? squareSize / box.width() : 1;
  double sy = box.height() > 0 ? squareSize / box.height() : 1;
  // A thin stroke would be blown up to noise on its short axis: keep its proportions.
  if (std::min(box.width(), box.height()) < 0.3 * std::max(box.width(), box.height())) sx = sy = std::min(sx, sy);
  std::vector<QPointF> scaled;
  scaled.reserve(input.size());
  for (const QPointF& p : input) scaled.emplace_back(p.x() * sx, p.y() * sy);
  std::vector<QPointF> points = resample(scaled);
  // The centroid is taken after resampling, so that dense raw samples do not pull it. Comparing by
  // rotation needs both shapes centred on the origin.
  const QPointF c = centroid(points);
  for (QPointF& p : points) p -= c;
  return points;
}

double UnistrokeRecognizer::lineDeviation(const std::vector<QPointF>& input) {
  const std::vector<QPointF> points = resample(input);
  // A stroke of no length would count as a line with this 0; recognize turns such strokes away
  // before it asks.
  if (points.empty()) return 0;
  const QRectF box = bounds(points);
  // Makes the tolerance relative: 25 of 250 is a tenth of the larger side, so a stroke 500 wide
  // may stray by 50 on average.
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
  // If v is u turned by an angle, dot is its cosine and cross its sine, so their hypotenuse is 1
  // and the distance 0. Rounding can push it just above 1, where acos gives NaN, hence the clamp.
  // Empty input gives about 1.57, beyond maxDistance.
  for (std::size_t i = 0; i < std::min(u.size(), v.size()); ++i) {
    dot += u[i].x() * v[i].x() + u[i].y() * v[i].y();
    cross += u[i].x() * v[i].y() - u[i].y() * v[i].x();
  }
  // max over θ of dot·cos θ + cross·sin θ.
  return std::acos(std::clamp(std::hypot(dot, cross), -1.0, 1.0));
}

// Works on the raw points, not the normalised ones, so the result can be used directly in the
// stroke's coordinates.
std::optional<UnistrokeRecognizer::Placement> UnistrokeRecognizer::place(const QString& name,
                                                                         const std::vector<QPointF>& points) {
  if (points.size() < 2) return std::nullopt;
  if (name == "line") return Placement{points.front(), points.back()};
  if (name == "circle") {
    // Spread evenly: a pen slower on one side would pull the mean of its raw samples there.
    const std::vector<QPointF> even = resample(points);
    if (even.empty()) return std::nullopt;
    const QPointF centre = centroid(even);
    double radius = 0;
    for (const QPointF& p : even) radius += std::hypot(p.x() - centre.x(), p.y() - centre.y());
    radius /= static_cast<double>(even.size());
    return Placement{centre - QPointF(radius, radius), centre + QPointF(radius, radius)};
  }
  if (name == "rectangle" || name == "triangle") {
    const QRectF box = bounds(points);
    return Placement{box.topLeft(), box.bottomRight()};
  }
  return std::nullopt;
}

double UnistrokeRecognizer::score(const QString& name, const std::vector<QPointF>& points) {
  const auto placed = place(name, points);
  if (!placed) return 0;
  const std::vector<QPointF> outline = outlineOf(name, placed->first, placed->second);
  const QRectF box = bounds(outline);
  // A line is measured by its length because the box of a horizontal or vertical one has a side of
  // zero.
  const double size =
      name == "line" ? QLineF(placed->first, placed->second).length() : std::min(box.width(), box.height());
  const std::vector<QPointF> stroke = resample(points);
  const std::vector<QPointF> shape = resample(outline);
  if (!(size > 0) || !std::isfinite(size) || stroke.empty() || shape.empty()) return 0;
  // Both ways: a stroke along half of the outline lies on it, but leaves the other half bare.
  const double distance = (meanDistance(stroke, outline) + meanDistance(shape, stroke)) / 2 / size;
  const double lengths = pathLength(stroke) / pathLength(outline);
  // Either factor alone can bring the score to 0. A distance of 0.05 and a length ratio of 1.12
  // give 0.8 times 0.8, or 0.64, while a stroke 1.6 times as long as the outline scores 0 however
  // closely it lies on it.
  return std::max(0.0, 1 - distance / 0.25) * std::max(0.0, 1 - std::abs(lengths - 1) / 0.6);
}

std::optional<UnistrokeRecognizer::Result> UnistrokeRecognizer::recognize(const std::vector<QPointF>& points) const {
  if (points.size() < sampleCount) return std::nullopt;
  const std::vector<QPointF> candidate = normalize(points);
  if (candidate.empty()) return std::nullopt;
  std::optional<Result> best;
  // Tested first, so a nearly straight stroke never reaches the templates; its distance of 0
  // passes the limit below, and the score still has to confirm it.
  if (lineDeviation(points) <= lineTolerance) {
    best = Result{"line", 0};
  } else {
    for (const Template& t : templates_) {
      for (const auto* outline : {&t.points, &t.reversed}) {
        // Skips templates whose outline had no length and so normalised to nothing.
        if (outline->size() != candidate.size()) continue;
        const double distance = optimalCosineDistance(candidate, *outline);
        // On equal distances the earlier template stays.
        if (!best || distance < best->distance) best = Result{t.name, distance};
      }
    }
  }
  if (!best || best->distance > maxDistance) return std::nullopt;
  // A winning star has no placement and ends here without a result; the next best template is not
  // tried.
  const auto placed = place(best->name, points);
  if (!placed) return std::nullopt;
  best->score = score(best->name, points);
  if (best->score < minScore) return std::nullopt;
  best->first = placed->first;
  best->second = placed->second;
  return best;
}

}  // namespace quillet
