/*
 * Declares a colour swatch button that also reports long presses and right clicks. Its setters
 * change the stored state at once, so color() gives the new colour even while the painted one is
 * still on its way.
 */
#pragma once

#include <record_kit/color/srgb_color.h>

#include <QAbstractButton>
#include <QColor>

#include <optional>

class QTimer;
class QVariantAnimation;

namespace quillet {

// A square colour swatch, corners rounded 12, with a 4-pixel primary border
// when selected; colour and border changes are animated.
class ColorButton : public QAbstractButton {
  Q_OBJECT

 public:
  explicit ColorButton(QColor color, bool selected = false, std::optional<int> size = std::nullopt,
                       QWidget* parent = nullptr);
  static ColorButton* srgb(SRGBColor color, bool selected = false, std::optional<int> size = std::nullopt,
                           QWidget* parent = nullptr);

  QColor color() const { return target_; }
  void setColor(QColor color);
  bool isSelected() const { return selected_; }
  void setSelected(bool selected);
  QSize sizeHint() const override;

 Q_SIGNALS:
  void longPressed();
  void secondaryClicked();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  // shown_ is what is painted and target_ what color() returns; they differ only while a change is
  // animated.
  QColor shown_, target_;
  bool selected_;
  double border_ = 0;
  // When empty, the size is not fixed: the hint is 56 by 56 and a layout may choose another.
  std::optional<int> size_;
  QVariantAnimation* animation_;
  QTimer* longPress_;
};

}  // namespace quillet
