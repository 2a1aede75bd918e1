#pragma once

#include <tov_file_system/api/file_system_errors.h>

#include <QPointF>
#include <QString>

namespace quillet {

// What the system reports of a display: its physical pixels per inch, and
// the identifier and name the plug-in gives (empty when it gives none).
// Read system values through `create`, which refuses densities that are
// not finite and positive.
struct DisplayMetrics {
  double dpiX = 96;
  double dpiY = 96;
  QString displayId;
  QString name;

  static DisplayMetrics create(double dpiX, double dpiY, QString displayId = QString(), QString name = QString());

  // Logical canvas units (1/96 inch) one millimetre covers, horizontally
  // and vertically. Only a zoom of 1 has a meaning yet.
  QPointF millimetersToCanvasUnits(double devicePixelRatio, double zoom = 1) const;
};

// Throws InvalidArgumentError "Must be finite and positive" naming the value.
void checkFinitePositive(const QString& name, double value);

}  // namespace quillet
