#pragma once

#include <QDateTime>
#include <QString>

namespace quillet {

// A new id for an element, layer, tool or other item: a version-8 UUID whose
// leading digits spell the UTC date and time (yyyymmdd-hhmm-8Rss-Vmmm-R...),
// so ids sort roughly by creation, with 54 bits from a secure random source.
QString createUniqueId();
// The same for a given time, for tests.
QString createUniqueId(const QDateTime& utc);

}  // namespace quillet
