/*
 * Applies changes to the input settings: gesture and touch sensitivities, rotation and zoom steps,
 * pen and pointer behaviour, viewport limits. Apart from two operations, each takes the record
 * from state(), lets a with method build a copy holding the new value, and returns the task of
 * change() for that copy. Display calibration first checks and converts its argument. Pen-only
 * input emits the new state itself and commits a single preference key.
 */
#include <application/api/preferences/preferences_store.h>
#include <application/cubits/settings/settings_cubit.h>
#include <application/cubits/settings/settings_preference_codec.h>
#include <tov_file_system/api/file_system_errors.h>

#include <cmath>

namespace quillet {

namespace {

// Logical pixels per millimetre of a 96-dpi display.
constexpr double kPixelsPerMillimetre = 96.0 / 25.4;

}  // namespace

QCoro::Task<> SettingsCubit::changePanGestureSensitivity(double value) {
  return change(state().withPanGestureSensitivity(value));
}

QCoro::Task<> SettingsCubit::changeZoomGestureSensitivity(double value) {
  return change(state().withZoomGestureSensitivity(value));
}

QCoro::Task<> SettingsCubit::changeRotationGestureSensitivity(double value) {
  return change(state().withRotationGestureSensitivity(value));
}

QCoro::Task<> SettingsCubit::changeTouchSensitivity(double value) {
  return change(state().withTouchSensitivity(value));
}

QCoro::Task<> SettingsCubit::changeSelectSensitivity(double value) {
  return change(state().withSelectSensitivity(value));
}

QCoro::Task<> SettingsCubit::changeScrollPanSensitivity(double value) {
  return change(state().withScrollPanSensitivity(value));
}

QCoro::Task<> SettingsCubit::changeRotationStep(double degrees) { return change(state().withRotationStep(degrees)); }

QCoro::Task<> SettingsCubit::changeZoomStep(double value) { return change(state().withZoomStep(value)); }

QCoro::Task<> SettingsCubit::changeUseCalibratedZoom(bool value) {
  return change(state().withUseCalibratedZoom(value));
}

// Keeps the calibration of one display as pixels per millimetre, or drops it when zoom is empty. A
// zoom of 1.5 becomes 1.5 * 96 / 25.4, about 5.67. The function is no coroutine itself, so for a
// zoom outside 0.1 to 10 it throws at the call, before a task exists.
QCoro::Task<> SettingsCubit::changeDisplayCalibration(QString displayKey, std::optional<double> zoom) {
  // NaN fails the negated test too, so it cannot reach the map; both ends of the range are
  // accepted.
  if (zoom && !(std::isfinite(*zoom) && *zoom >= 0.1 && *zoom <= 10))
    throw InvalidArgumentError(QStringLiteral("zoom"), QStringLiteral("Outside the supported zoom range"),
                               QString::number(*zoom));
  const Map<double>& current = state().displayCalibrations();
  // Map keeps a replaced entry at its place and puts a new one last.
  Map<double> next =
      zoom ? current.inserted(std::move(displayKey), *zoom * kPixelsPerMillimetre) : current.removed(displayKey);
  return change(state().withDisplayCalibrations(std::move(next)));
}

// An empty value removes the key from the store, so the next read finds none and takes its
// fallback; true or false is written as it is.
QCoro::Task<> SettingsCubit::changePenOnlyInput(std::optional<bool> value) {
  // The state is emitted before the commit, and the change set holds this one key.
  emitChange(state().withPenOnlyInput(value));
  PreferenceChanges changes;
  writePreference(changes, QStringLiteral("pen_only_input"), value);
  return prefs_.commit(std::move(changes));
}

QCoro::Task<> SettingsCubit::changeShowPenOnlyToggle(bool value) {
  return change(state().withShowPenOnlyToggle(value));
}

QCoro::Task<> SettingsCubit::changeInputGestures(bool value) { return change(state().withInputGestures(value)); }

QCoro::Task<> SettingsCubit::changeMoveOnGesture(bool value) { return change(state().withMoveOnGesture(value)); }

QCoro::Task<> SettingsCubit::changeRotateOnGesture(bool value) { return change(state().withRotateOnGesture(value)); }

QCoro::Task<> SettingsCubit::changeIgnorePressure(IgnorePressure value) {
  return change(state().withIgnorePressure(value));
}

QCoro::Task<> SettingsCubit::changeHideCursorWhileDrawing(bool value) {
  return change(state().withHideCursorWhileDrawing(value));
}

QCoro::Task<> SettingsCubit::changeInputConfiguration(InputConfiguration value) {
  return change(state().withInputConfiguration(std::move(value)));
}

QCoro::Task<> SettingsCubit::changeLimitViewportPositive(bool value) {
  return change(state().withLimitViewportPositive(value));
}

QCoro::Task<> SettingsCubit::changeLimitViewportMultiplier(std::optional<double> value) {
  return change(state().withLimitViewportMultiplier(value));
}

}  // namespace quillet
