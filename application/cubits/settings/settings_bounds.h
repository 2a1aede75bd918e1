#pragma once

#include <cstdint>

namespace quillet {
class QuilletSettings;
}

namespace quillet::settings_bounds {

// A shorter interval would run backups one after another.
inline constexpr std::int64_t kMinBackupIntervalMinutes = 60;
// A year; far longer intervals overflow the backup timer's arithmetic.
inline constexpr std::int64_t kMaxBackupIntervalMinutes = 60 * 24 * 365;
// The tool bar needs a row; the settings' number field may set more than
// the slider's four, and a bar thicker than this would not fit any window.
inline constexpr std::int64_t kMinToolbarRows = 1;
inline constexpr std::int64_t kMaxToolbarRows = 16;
inline constexpr std::int64_t kMinAutosaveDelaySeconds = 1;
inline constexpr std::int64_t kMaxAutosaveDelaySeconds = 3600;
// The ranges of the settings screens' controls.
inline constexpr double kMinSensitivity = 0.1, kMaxSensitivity = 10;
inline constexpr double kMinRotationStep = 1, kMaxRotationStep = 90;
inline constexpr double kMinZoomStep = 0.01, kMaxZoomStep = 1;
inline constexpr double kMinImageScale = 0.01, kMaxImageScale = 1;
inline constexpr double kMinViewportMultiplier = 1, kMaxViewportMultiplier = 3;

}  // namespace quillet::settings_bounds

namespace quillet {

// The record with every number within the range its settings screen gives
// it, each one that was not logged: what a file read from the preferences
// store or imported holds may come from anywhere (a zoom step of 1.8e19 made
// every zoom shortcut jump to infinity).
QuilletSettings boundedSettings(const QuilletSettings& settings);

}  // namespace quillet
