/*
 * Passes the numeric fields of a settings record through one clamping helper, which logs a warning
 * for a value it had to change. The result is a new record built through modified(), so the
 * caller's record stays as it was. The limits come from the settings_bounds constants in the
 * header.
 */
#include <application/cubits/settings/settings_bounds.h>

#include <application/cubits/settings/quillet_settings.h>
#include <async_state/core/log_sink.h>

#include <algorithm>

namespace quillet {

namespace {

// T is deduced from the value and both limits, so a field and its constants must share one type,
// here double or std::int64_t. The limits are inclusive: toolbarRows of 16 passes silently, 40
// becomes 16 with a warning. The field name serves the log only.
template <class T>
T within(const char* field, T value, T low, T high) {
  const T bounded = std::clamp(value, low, high);
  if (bounded != value)
    logLine(LogLevel::Warning, QStringLiteral("Setting %1 out of range; bounded").arg(QLatin1String(field)),
            QStringLiteral("%1 became %2").arg(value).arg(bounded));
  return bounded;
}

}  // namespace

QuilletSettings boundedSettings(const QuilletSettings& settings) {
  using namespace settings_bounds;
  return settings.modified([](QuilletSettings::Fields& f) {
    f.panGestureSensitivity = within("panGestureSensitivity", f.panGestureSensitivity, kMinSensitivity, kMaxSensitivity);
    f.zoomGestureSensitivity =
        within("zoomGestureSensitivity", f.zoomGestureSensitivity, kMinSensitivity, kMaxSensitivity);
    f.rotationGestureSensitivity =
        within("rotationGestureSensitivity", f.rotationGestureSensitivity, kMinSensitivity, kMaxSensitivity);
    f.touchSensitivity = within("touchSensitivity", f.touchSensitivity, kMinSensitivity, kMaxSensitivity);
    f.selectSensitivity = within("selectSensitivity", f.selectSensitivity, kMinSensitivity, kMaxSensitivity);
    f.scrollPanSensitivity = within("scrollPanSensitivity", f.scrollPanSensitivity, kMinSensitivity, kMaxSensitivity);
    f.rotationStep = within("rotationStep", f.rotationStep, kMinRotationStep, kMaxRotationStep);
    f.zoomStep = within("zoomStep", f.zoomStep, kMinZoomStep, kMaxZoomStep);
    f.imageScale = within("imageScale", f.imageScale, kMinImageScale, kMaxImageScale);
    // An unset multiplier means no limit, so it stays unset instead of gaining a bound.
    if (f.limitViewportMultiplier)
      f.limitViewportMultiplier = within("limitViewportMultiplier", *f.limitViewportMultiplier, kMinViewportMultiplier,
                                         kMaxViewportMultiplier);
    // Whole minutes: 15 is raised to 60, and the upper end is 525600.
    f.backupIntervalMinutes =
        within("backupIntervalMinutes", f.backupIntervalMinutes, kMinBackupIntervalMinutes, kMaxBackupIntervalMinutes);
    f.toolbarRows = within("toolbarRows", f.toolbarRows, kMinToolbarRows, kMaxToolbarRows);
    f.autosaveDelaySeconds =
        within("autosaveDelaySeconds", f.autosaveDelaySeconds, kMinAutosaveDelaySeconds, kMaxAutosaveDelaySeconds);
    // This nested record applies its own limits, so no warning is logged from here.
    f.documentStatePersistence = f.documentStatePersistence.clamped();
  });
}

}  // namespace quillet
