#pragma once

// The Xournal++ document the benchmarks that compare with Xournal++ share:
// A4 pages of lined paper, each with pressure strokes that wander like a pen
// sampled along handwriting: steps of about a point, the heading turning a
// little at each.

#include <QByteArray>
#include <QRandomGenerator>

#include <cmath>
#include <numbers>

namespace quillet::bench {

inline constexpr int kStrokesPerPage = 400;
inline constexpr int kPointsPerStroke = 80;

// The content.xml of such a document (gzip it for a .xopp).
inline QByteArray makeXoppXml(QRandomGenerator& random, int pages, int strokesPerPage = kStrokesPerPage,
                              int pointsPerStroke = kPointsPerStroke) {
  QByteArray xml =
      "<?xml version=\"1.0\" standalone=\"no\"?>\n<xournal creator=\"bench\" fileversion=\"4\">\n"
      "<title>Bench</title>\n";
  const auto number = [](double v) { return QByteArray::number(v, 'f', 2); };
  for (int p = 0; p < pages; ++p) {
    xml +=
        "<page width=\"595.27559\" height=\"841.88976\">\n"
        "<background type=\"solid\" color=\"#ffffffff\" style=\"lined\"/>\n<layer name=\"Ink\">\n";
    for (int s = 0; s < strokesPerPage; ++s) {
      double x = 60 + random.generateDouble() * 470, y = 60 + random.generateDouble() * 720;
      double heading = random.generateDouble() * 2 * std::numbers::pi;
      QByteArray widths = "1.41";
      QByteArray coordinates;
      for (int k = 0; k < pointsPerStroke; ++k) {
        heading += (random.generateDouble() - 0.5) * 0.6;
        x += std::cos(heading);
        y += std::sin(heading);
        coordinates += number(x) + ' ' + number(y) + ' ';
        if (k + 1 < pointsPerStroke) widths += ' ' + number(0.5 + random.generateDouble());
      }
      xml +=
          "<stroke tool=\"pen\" color=\"#3333ccff\" width=\"" + widths + "\">" + coordinates.trimmed() + "</stroke>\n";
    }
    xml += "</layer>\n</page>\n";
  }
  return xml + "</xournal>\n";
}

}  // namespace quillet::bench
