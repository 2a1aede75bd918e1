#pragma once

#include <QPointF>
#include <QString>

#include <optional>
#include <vector>

namespace quillet {

// A template-matching recogniser of single strokes: the stroke is resampled
// to a fixed number of points along its outline scaled to a reference
// square, centred,
// then compared with each template by the optimal cosine distance (the
// closed-form best rotation, in radians).
// Strokes that stay close to the segment between their ends are lines
// whatever the templates say. The shape that wins must then fit the stroke:
// handwriting and scribbles, whose ink is worth more than any shape, match
// some template too, but never fit the shape that would replace them.
class UnistrokeRecognizer {
 public:
  struct Template {
    QString name;
    // Normalised points, as `normalize` gives them, of the outline as drawn
    // and of the outline drawn the other way round.
    std::vector<QPointF> points;
    std::vector<QPointF> reversed;
  };
  struct Result {
    QString name;
    // The optimal cosine distance in radians: 0 is a perfect match.
    double distance = 0;
    // How well the stroke fits the shape, see `score`.
    double score = 0;
    // The shape in the stroke's coordinates: the ends of a line, the
    // corners of the box of the other shapes.
    QPointF first, second;
  };
  // Where the shape of that name lies for the points; none for a star or a
  // stroke of no extent.
  struct Placement {
    QPointF first, second;
  };

  static constexpr int sampleCount = 64;
  static constexpr double squareSize = 250;
  // Average distance, in units of the reference square, below which a stroke is a line.
  static constexpr double lineTolerance = 25;
  // Matches farther than this are no match at all.
  static constexpr double maxDistance = 1;
  // A shape that fits the stroke worse than this leaves it as it is.
  static constexpr double minScore = 0.4;

  // The five shapes: "line", "circle", "rectangle", "triangle", "star".
  UnistrokeRecognizer();
  explicit UnistrokeRecognizer(std::vector<Template> templates) : templates_(std::move(templates)) {}

  // Nothing for fewer than sampleCount points, when no template is close
  // enough, or when the winner's shape scores below minScore.
  std::optional<Result> recognize(const std::vector<QPointF>& points) const;

  // The line from the first to the last point; the circle about the centre of
  // the points spread evenly along the stroke, with their mean distance from
  // it as its radius; the bounds of the points for a rectangle and a triangle
  // (its apex at the top).
  static std::optional<Placement> place(const QString& name, const std::vector<QPointF>& points);
  // How well the points fit the outline of the shape placed for them, from 1
  // (they are its outline) to 0: the mean distance between the stroke and the
  // outline both ways, in units of the shape's size (a line's length, the
  // smaller side of the others), against 0.25, times how far the stroke's
  // length is from the outline's (a word written along a line is several
  // times as long), against 0.6.
  static double score(const QString& name, const std::vector<QPointF>& points);

  // A template from an outline, such as a drawn sample.
  static Template makeTemplate(QString name, const std::vector<QPointF>& points);

  // Resampled to sampleCount equidistant points along the path; empty for a
  // path of no length.
  static std::vector<QPointF> resample(const std::vector<QPointF>& points);
  // Scaled to the reference square (each axis apart, but thin strokes keep
  // their proportions), resampled and centred on the origin.
  static std::vector<QPointF> normalize(const std::vector<QPointF>& points);
  // The mean distance of the resampled points, scaled uniformly so that
  // the larger side is the reference square's, from the line through the
  // first and last point.
  static double lineDeviation(const std::vector<QPointF>& points);
  // The smallest angle between the two normalised point vectors over all rotations.
  static double optimalCosineDistance(const std::vector<QPointF>& a, const std::vector<QPointF>& b);

 private:
  std::vector<Template> templates_;
};

}  // namespace quillet
