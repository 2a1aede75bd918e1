/*
 * Returns a copy of the settings with the entry count and the age in days held within their
 * limits.
 */
#include <application/cubits/settings/document_state_persistence_settings.h>

#include <algorithm>

namespace quillet {

DocumentStatePersistenceSettings DocumentStatePersistenceSettings::clamped() const {
  return modified([](Fields& f) {
    f.maxEntries = std::clamp(f.maxEntries, kMinEntries, kMaxEntries);
    f.maxAgeDays = std::clamp(f.maxAgeDays, kMinAgeDays, kMaxAgeDays);
  });
}

}  // namespace quillet
