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

  // `name` is the name as shown, which may hold "/" as its folder path; the
  // stem keeps it with "%", "/" and "\" written as "%25", "%2F" and "%5C",
  // so no name reaches an entry name as a folder.
  static PageStem parse(const QString& stem);
  static QString make(std::int64_t index, const QString& name);
  static QString escapeName(const QString& name);
  // The stem at another index, its name kept as stored.
  static QString renumbered(const QString& stem, std::int64_t index);
  static QString unescapeName(const QString& stored);
};

}  // namespace quillet
