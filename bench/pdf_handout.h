#pragma once

// A PDF of A4 pages full of text and line art, like a lecture handout: what
// the PDF benchmarks draw and import.

#include <QBuffer>
#include <QByteArray>
#include <QFont>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>

#include <cmath>

namespace quillet::bench {

inline QByteArray handoutPdf(int pages) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QPdfWriter writer(&buffer);
  writer.setPageSize(QPageSize(QPageSize::A4));
  writer.setPageMargins(QMarginsF(0, 0, 0, 0));
  writer.setResolution(72);
  QPainter painter(&writer);
  for (int page = 0; page < pages; ++page) {
    if (page > 0) writer.newPage();
    painter.setFont(QFont(QStringLiteral("Sans"), 9));
    for (int line = 0; line < 60; ++line)
      painter.drawText(QPointF(40, 40 + line * 12),
                       QStringLiteral("Page %1, line %2: the quick brown fox jumps over the lazy dog").arg(page).arg(line));
    QPainterPath path;
    path.moveTo(40, 800);
    for (int i = 0; i < 400; ++i) path.lineTo(40 + i * 1.3, 800 - 40 * std::sin(i * 0.1 + page));
    painter.setPen(QPen(Qt::blue, 1));
    painter.drawPath(path);
  }
  painter.end();
  return bytes;
}

}  // namespace quillet::bench
