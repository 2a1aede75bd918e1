#pragma once

#include <application/views/editor/display_calibration.h>
#include <async_state/core/subscription.h>

#include <QWidget>

#include <memory>
#include <optional>

class QAbstractButton;
class QCheckBox;
class QToolButton;

namespace quillet {

class SettingsCubit;
class VireoListTile;

// The calibrated zoom's switch and the calibration of the current display,
// each shown where its place asks for it, and only with the experiment
// "calibratedZoom". Turning the switch on where neither a stored nor a
// reported calibration is usable runs the calibration first and stays off
// unless one is stored.
class DisplayCalibrationSetting : public QWidget {
  Q_OBJECT

 public:
  DisplayCalibrationSetting(SettingsCubit& settings, bool showCalibratedZoom, bool showCalibration,
                            QWidget* parent = nullptr);
  ~DisplayCalibrationSetting() override;

  VireoListTile* switchRow() const { return switchRow_; }
  QCheckBox* switchButton() const { return switch_; }
  VireoListTile* calibrationRow() const { return calibrationRow_; }
  QToolButton* resetButton() const { return reset_; }
  // The profile once read; none before.
  const std::optional<DisplayCalibrationProfile>& profile() const { return profile_; }

  // Turns the calibrated zoom on or off as the switch does.
  void toggle(bool on);
  // Starts the calibration as a tap on its row does.
  void calibrate();

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void refresh();
  void readProfile();

  SettingsCubit& settings_;
  bool showCalibratedZoom_;
  bool showCalibration_;
  VireoListTile* switchRow_ = nullptr;
  QCheckBox* switch_ = nullptr;
  VireoListTile* calibrationRow_ = nullptr;
  QToolButton* reset_ = nullptr;
  std::optional<DisplayCalibrationProfile> profile_;
  bool reading_ = false;
  bool busy_ = false;
  Subscription subscription_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace quillet
