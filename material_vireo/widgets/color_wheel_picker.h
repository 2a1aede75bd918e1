#pragma once

#include <record_kit/color/srgb_color.h>

#include <QWidget>

namespace quillet {

// A hue and saturation wheel over a brightness bar. Picking on the wheel keeps
// the brightness; picking on the bar keeps hue and saturation.
class ColorWheelPicker : public QWidget {
  Q_OBJECT

 public:
  explicit ColorWheelPicker(SRGBColor color, QWidget* parent = nullptr);
  void setColor(SRGBColor color);
  SRGBColor color() const { return color_; }

  QRectF wheelRect() const;
  QRectF barRect() const;
  // What a pick at `p` (in the wheel's or bar's box) gives.
  SRGBColor pickOnWheel(QPointF p) const;
  SRGBColor pickOnBar(double x) const;
  QSize sizeHint() const override { return {300, 356}; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return width + 56; }

 Q_SIGNALS:
  void picked(SRGBColor color);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void pickAt(QPointF position);

  SRGBColor color_;
  enum class Target { none, wheel, bar } target_ = Target::none;
};

}  // namespace quillet
