#pragma once

#include <record_kit/color/srgb_color.h>

#include <QColor>
#include <QMargins>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QSlider;
class QToolButton;

namespace quillet {

class NumberInput;

struct ExactSliderOptions {
  QString label;  // the number field's label, often a unit
  int fractionDigits = 2;
  QString header;
  QString subtitle;
  QWidget* leading = nullptr;
  QWidget* bottom = nullptr;
  double min = 0;
  double max = 1;
  std::optional<double> defaultValue;
  std::optional<double> step;
  double headerWidth = 180;
  double fieldWidth = 80;
  std::optional<bool> inlineLayout;
  std::optional<QColor> color;
  std::optional<QColor> thumbColor;
  QMargins contentPadding;
  bool useDivisions = false;
  bool clamp = false;
};

// A title, a slider and a number field for the exact value, with an optional
// reset button; it arranges itself by the width it gets.
class ExactSlider : public QWidget {
  Q_OBJECT

 public:
  enum class Arrangement { column, middle, wide, oneRow, twoRows };

  ExactSlider(double value, ExactSliderOptions options, QWidget* parent = nullptr);
  // One 8-bit colour channel: 0..255, reset to 255, clamped.
  static ExactSlider* srgb(SRGBColor channelColor, const QString& header, SRGBColor thumbColor, double value,
                           QWidget* parent = nullptr, QMargins contentPadding = {});

  void setValue(double value);
  void setThumbColor(QColor color);
  double value() const { return value_; }
  Arrangement arrangement() const { return arrangement_; }
  static Arrangement arrangementFor(const ExactSliderOptions& options, int width);
  // Divisions of the slider: one per unit of the last fraction digit, at
  // least one and at most as many positions as a slider without divisions.
  static int divisionsOf(const ExactSliderOptions& options);

  QSlider* slider() const { return slider_; }
  NumberInput* field() const { return field_; }
  QToolButton* resetButton() const { return reset_; }

 Q_SIGNALS:
  void valueChanged(double value);
  void changeEnded(double value);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void retranslate();
  double clampValue(double v) const;
  double snap(double x) const;
  void changeValue(double v);
  void arrange(Arrangement arrangement);
  void showOnSlider();
  double sliderToValue(int position) const;
  int sliderSteps() const;

  ExactSliderOptions options_;
  double value_ = 0;
  Arrangement arrangement_ = Arrangement::column;
  bool arranged_ = false;
  bool updatingSlider_ = false;
  QLabel* header_ = nullptr;
  QLabel* subtitle_ = nullptr;
  NumberInput* field_ = nullptr;
  QSlider* slider_ = nullptr;
  QToolButton* reset_ = nullptr;
};

}  // namespace quillet
