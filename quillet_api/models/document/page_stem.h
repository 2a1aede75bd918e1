#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace quillet {

// The stem "<n>.<name>" of a page entry "QLET/pages/<stem>.json": the
// page's place in the document and its name, which may hold dots itself.
struct PageStem {
  // -1 for a stem without "." or whose text before the first "." is no integer.
  std::int64_t index = -1;
  QString name;
  QString stem;

  static PageStem parse(const QString& stem);
  static QString make(std::int64_t index, const QString& name);
};

}  // namespace quillet
