#pragma once

#include <QStringList>

#include <vector>

namespace quillet {

// The installed font families of the run: scalable fonts only (no bitmap
// fonts), no vertical-writing "@" variants, each family once, in the order
// first seen; a later listing keeps what an earlier one found at its head,
// even for fonts removed since.
class SystemFontList {
 public:
  QStringList list();
  // Adds the names the system reports, as the listing does (tests).
  void add(const std::vector<QString>& families);

 private:
  QStringList names_;
};

}  // namespace quillet
