#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <mutex>
#include <vector>

namespace quillet {

// One licence shown on the licences page: the packages it covers and its
// text, line breaks kept.
struct LicenseEntry {
  QStringList packages;
  QString text;
};

// Gives its entries in order. Run only when the licences are read, so a
// start-up that registers texts reads no file.
using LicenseCollector = std::function<std::vector<LicenseEntry>()>;

// The licences of what the application ships, gathered from collectors.
class LicenseRegistry {
 public:
  void addLicense(LicenseCollector collector);
  // Every collector's entries, in the order they were added.
  std::vector<LicenseEntry> licenses() const;

  // The registry of this process.
  static LicenseRegistry& global();

 private:
  mutable std::mutex mutex_;
  std::vector<LicenseCollector> collectors_;
};

}  // namespace quillet
