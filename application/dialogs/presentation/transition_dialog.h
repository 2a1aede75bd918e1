#pragma once

// Edits how long the camera takes to move to the next slide, in seconds
// (0.1 to 10). The option bar turns the result into frames of the track.

#include <material_vireo/dialogs/responsive_dialog.h>

#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

class QLabel;
class QPushButton;
class QSlider;

namespace quillet {

class TransitionDurationDialog : public ResponsiveAlertDialog {
  Q_OBJECT
 public:
  TransitionDurationDialog(QWidget* parent, double seconds);

  double duration() const { return duration_; }
  void setDuration(double seconds);

  QSlider* slider() const { return slider_; }
  QLabel* valueLine() const { return value_; }
  const std::vector<QPushButton*>& chips() const { return chips_; }

  static constexpr double minimum = 0.1;
  static constexpr double maximum = 10;

 private:
  void showDuration();

  double duration_ = 1;
  QSlider* slider_ = nullptr;
  QLabel* value_ = nullptr;
  QLabel* sliderLabel_ = nullptr;
  std::vector<QPushButton*> chips_;
};

// The chosen seconds on Save; none on Cancel or dismissal.
QCoro::Task<std::optional<double>> showTransitionDurationDialog(QWidget* parent, double seconds);

}  // namespace quillet
