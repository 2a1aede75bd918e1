#pragma once

#include <QString>

namespace quillet::xopp_units {

// Xournal++ measures in points; a document in units of 1/96 inch, of which a
// point is 1 / 0.75. Lengths are converted at the file's edge only.
constexpr double fromPoints(double points) { return points / 0.75; }

// Rounded to 15 significant digits, so that a file read and written again
// keeps its numbers (100, not 100.00000000000001).
inline double toPoints(double units) { return QString::number(units * 0.75, 'g', 15).toDouble(); }

}  // namespace quillet::xopp_units
