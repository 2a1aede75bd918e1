#pragma once

// Which display shows the editor and what zoom stands for 100 % on it: a
// calibration the user stored for that display, else one derived from the
// density the system reports. Off (a zoom of 1) unless the settings turn the
// calibrated zoom on.

#include <tov_sysapi/display_metrics.h>

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class QScreen;
class QWidget;

namespace quillet {

class QuilletSettings;
class SettingsCubit;
struct EditorViewState;

// Logical pixels per millimetre at a zoom of 1 (document units are 1/96 inch).
inline constexpr double kUnitsPerMillimeter = 3.7795275590551185;

// One reading of the display that shows a view.
struct DisplayCalibrationProfile {
  // The display and its mode; calibrations are stored under it.
  QString key;
  std::optional<DisplayMetrics> metrics;
  double devicePixelRatio = 1;

  // The zoom derived from the reported density; none without metrics.
  std::optional<double> automaticZoom() const;
};

// The key of a display: its name (else its id, else the toolkit's index of
// the screen), its size in physical pixels, the ratio and the density, as
// one JSON list. Another mode of the same monitor has another key.
QString displayCalibrationKey(int screenIndex, double physicalWidth, double physicalHeight, double devicePixelRatio,
                              const std::optional<DisplayMetrics>& metrics);

// The profile of the display that shows the widget (the primary screen
// before it is shown), with the metrics the system services reported of it.
DisplayCalibrationProfile readDisplayCalibrationProfile(const QWidget& widget,
                                                        std::optional<DisplayMetrics> metrics = std::nullopt);
DisplayCalibrationProfile readDisplayCalibrationProfile(QScreen& screen, double devicePixelRatio,
                                                        std::optional<DisplayMetrics> metrics = std::nullopt);

// The profile with the metrics the system services report now.
QCoro::Task<DisplayCalibrationProfile> readCurrentDisplayCalibrationProfile(const QWidget& widget);

// Runs the calibration dialog for the display that shows the context and
// stores its zoom for that display; true when one was stored. Nothing is
// stored when the dialog is cancelled, the context goes away, or the window
// moved to another display (or mode) meanwhile.
QCoro::Task<bool> calibrateDisplay(QWidget* context, SettingsCubit& settings);

// The factor by which the editor multiplies a zoom percentage (100 % is this
// factor): 1 unless the flag "calibratedZoom" and the calibrated zoom are on
// and the view holds a profile with a usable calibration.
double displayZoom(const QuilletSettings& settings, const EditorViewState& view);

}  // namespace quillet
