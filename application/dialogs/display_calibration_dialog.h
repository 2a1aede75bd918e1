#pragma once

#include <material_vireo/dialogs/responsive_dialog.h>
#include <tov_sysapi/display_metrics.h>

#include <QDialog>

#include <optional>

class QComboBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QStackedWidget;
class QToolButton;

namespace quillet {

class AppLocalizations;

enum class DisplayCalibrationMethod { adjust, measure, displayData };

// The inputs the zoom is computed from; the dialog's rules, free of widgets.
struct DisplayCalibrationInput {
  DisplayCalibrationMethod method = DisplayCalibrationMethod::adjust;
  QString knownLength;
  QString measuredLength;
  QString density;
  double adjustedZoom = 1;
  double contentWidth = 400;
  double devicePixelRatio = 1;
};

// The calibration zoom of the input (the display's logical pixels per
// millimetre over 96/25.4); none unless it is finite and within 0.1..10.
std::optional<double> displayCalibrationZoom(const DisplayCalibrationInput& input);

// The adjustment block of a known length in a width: whether the line fits
// at the smallest zoom, the largest zoom, the current one and the line's length.
struct CalibrationAdjustment {
  bool usable = false;
  double largestZoom = 10;
  double zoom = 1;
  double lineLength = 200;
};
CalibrationAdjustment calibrationAdjustment(const QString& knownLength, double adjustedZoom, double width);

// Finds how large a logical pixel is on this display: adjust a line to a
// known length, measure a fixed line, or type the display's density. Accepted
// (Save or Enter) with a valid zoom, which `zoom` then gives.
class DisplayCalibrationDialog : public ResponsiveDialog {
  Q_OBJECT

 public:
  DisplayCalibrationDialog(std::optional<double> initialZoom, std::optional<DisplayMetrics> metrics,
                           QWidget* parent = nullptr);

  std::optional<double> zoom() const;
  DisplayCalibrationInput input() const;

  QComboBox* methodBox() const { return method_; }
  QLineEdit* knownLengthField() const { return known_; }
  QLineEdit* measuredLengthField() const { return measured_; }
  QLineEdit* densityField() const { return density_; }
  QSlider* adjustmentSlider() const { return slider_; }
  QToolButton* zoomOutButton() const { return zoomOut_; }
  QToolButton* zoomInButton() const { return zoomIn_; }
  QPushButton* saveButton() const { return save_; }
  QWidget* adjustRuler() const { return adjustRuler_; }
  QLabel* adjustError() const { return adjustError_; }
  QLabel* measureError() const { return measureError_; }
  QLabel* densityError() const { return densityError_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QWidget* buildAdjustPanel(const AppLocalizations& texts);
  QWidget* buildMeasurePanel(const AppLocalizations& texts);
  QWidget* buildDataPanel(const AppLocalizations& texts, const std::optional<DisplayMetrics>& metrics);
  QDialogButtonBox* buildButtons(const AppLocalizations& texts);
  void connectInputs();
  void refresh();
  void submit();
  double contentWidth() const;
  double ratio() const;
  void setAdjustedZoom(double zoom);

  QWidget* content_ = nullptr;
  QComboBox* method_ = nullptr;
  QStackedWidget* panels_ = nullptr;
  QLineEdit* known_ = nullptr;
  QLineEdit* measured_ = nullptr;
  QLineEdit* density_ = nullptr;
  QSlider* slider_ = nullptr;
  QToolButton* zoomOut_ = nullptr;
  QToolButton* zoomIn_ = nullptr;
  QWidget* adjustRuler_ = nullptr;
  QWidget* measureRuler_ = nullptr;
  QLabel* adjustError_ = nullptr;
  QLabel* measureError_ = nullptr;
  QLabel* densityError_ = nullptr;
  QLabel* ratioLabel_ = nullptr;
  QPushButton* save_ = nullptr;
  std::optional<double> initialZoom_;
  double adjustedZoom_ = 1;
  bool densityFromZoomDone_ = false;
};

}  // namespace quillet
