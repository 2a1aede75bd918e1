/*
 * Stores licence collectors in the order they are added and runs them anew at each read, holding
 * the mutex only while the list is changed or copied.
 */
#include <material_vireo/licenses/license_registry.h>

namespace quillet {

void LicenseRegistry::addLicense(LicenseCollector collector) {
  std::lock_guard lock(mutex_);
  collectors_.push_back(std::move(collector));
}

std::vector<LicenseEntry> LicenseRegistry::licenses() const {
  std::vector<LicenseCollector> collectors;
  {
    // Collectors read files; they run outside the lock.
    std::lock_guard lock(mutex_);
    // Working on a copy lets a collector register another one without a deadlock; the new one
    // appears at the next read.
    collectors = collectors_;
  }
  std::vector<LicenseEntry> entries;
  for (const LicenseCollector& collector : collectors) {
    for (LicenseEntry& entry : collector()) entries.push_back(std::move(entry));
  }
  return entries;
}

// Created at first use, which the language makes thread-safe.
LicenseRegistry& LicenseRegistry::global() {
  static LicenseRegistry registry;
  return registry;
}

}  // namespace quillet
