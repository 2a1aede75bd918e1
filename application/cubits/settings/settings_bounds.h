#pragma once

#include <cstdint>

namespace quillet::settings_bounds {

// A shorter interval would run backups one after another.
inline constexpr std::int64_t kMinBackupIntervalMinutes = 60;
// The tool bar needs a row.
inline constexpr std::int64_t kMinToolbarRows = 1;
inline constexpr std::int64_t kMinAutosaveDelaySeconds = 1;
inline constexpr std::int64_t kMaxAutosaveDelaySeconds = 3600;

}  // namespace quillet::settings_bounds
