#pragma once

// Edits one key frame of a presentation track: which camera properties it
// fixes and whether the playback stops there. A property switched on starts
// from the view's camera. Nothing reaches the document from here; the
// option bar stores the returned key.

#include <application/models/transform.h>
#include <material_vireo/dialogs/responsive_dialog.h>
#include <quillet_api/models/page/animation_key.h>

#include <qcoro/qcorotask.h>

#include <optional>

class QCheckBox;
class QVBoxLayout;
class QLabel;
class QSlider;

namespace quillet {

class AppLocalizations;
class NumberInput;

class KeyframeConfigurationDialog : public ResponsiveAlertDialog {
  Q_OBJECT
 public:
  KeyframeConfigurationDialog(QWidget* parent, const AnimationKey& key, const CameraTransform& camera);

  // The key built from the dialog's present values.
  AnimationKey key() const;

  QCheckBox* breakpointSwitch() const { return breakpoint_; }
  QCheckBox* positionSwitch() const { return positionSwitch_; }
  QCheckBox* zoomSwitch() const { return zoomSwitch_; }
  QCheckBox* rotationSwitch() const { return rotationSwitch_; }
  NumberInput* xInput() const { return x_; }
  NumberInput* yInput() const { return y_; }
  NumberInput* zoomInput() const { return zoomInput_; }
  QSlider* rotationSlider() const { return rotationSlider_; }
  QLabel* rotationLabel() const { return rotationLabel_; }

  // The degrees shown for a rotation in radians, halves rounded away from zero.
  static long long shownDegrees(double radians);

 private:
  void addPositionRows(const AppLocalizations& texts, QWidget* host, QVBoxLayout* layout);
  void addZoomRows(const AppLocalizations& texts, QWidget* host, QVBoxLayout* layout);
  void addRotationRows(const AppLocalizations& texts, QWidget* host, QVBoxLayout* layout);
  void showValues();

  CameraTransform camera_;
  std::optional<QPointF> position_;
  std::optional<double> zoom_;
  std::optional<double> rotation_;
  bool breakpointValue_ = false;
  // The framing the key was made for stays with it.
  std::optional<double> viewWidth_, viewHeight_;

  QCheckBox* breakpoint_ = nullptr;
  QCheckBox* positionSwitch_ = nullptr;
  QCheckBox* zoomSwitch_ = nullptr;
  QCheckBox* rotationSwitch_ = nullptr;
  QWidget* positionRow_ = nullptr;
  QWidget* rotationRow_ = nullptr;
  NumberInput* x_ = nullptr;
  NumberInput* y_ = nullptr;
  NumberInput* zoomInput_ = nullptr;
  QSlider* rotationSlider_ = nullptr;
  QLabel* rotationLabel_ = nullptr;
};

// The edited key on Save; none on Cancel or dismissal.
QCoro::Task<std::optional<AnimationKey>> showKeyframeConfigurationDialog(QWidget* parent, AnimationKey key,
                                                                         CameraTransform camera);

}  // namespace quillet
