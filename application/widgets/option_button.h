#pragma once

#include <QAbstractButton>
#include <QIcon>

class QTimer;
class QVariantAnimation;

namespace quillet {

// The square icon button of the tool bar: a selected icon, a small indicator
// that slides out below the icon when expanded, and a border (highlighted or
// outlined) whose width follows the same 100 ms animation.
class OptionButton : public QAbstractButton {
  Q_OBJECT

 public:
  OptionButton(const QString& tooltip, const QIcon& icon, QWidget* parent = nullptr);

  void setSelectedIcon(const QIcon& icon);
  void setIndicatorIcon(const QIcon& icon);
  void setSelected(bool selected);
  void setHighlighted(bool highlighted);
  void setOutlined(bool outlined);
  void setExpanded(bool expanded);
  bool isSelected() const { return selected_; }
  bool isExpanded() const { return expanded_; }
  // 0 (collapsed) to 1 (expanded), eased.
  double animationValue() const;
  bool isAnimating() const;
  // The border's width; 0 is the thinnest line the display can show.
  double borderWidth() const;
  QSize sizeHint() const override { return {48, 48}; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return width; }

 Q_SIGNALS:
  void secondaryPressed();
  void longPressed();
  void doublePressed();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  void animateTo();
  QPixmap tinted(const QIcon& icon, int size, const QColor& color) const;

  QIcon selectedIcon_, indicatorIcon_;
  bool selected_ = false, highlighted_ = false, outlined_ = false, expanded_ = false;
  QVariantAnimation* animation_;
  double progress_ = 0;
  QTimer* longPress_;
  bool longPressed_ = false;
};

}  // namespace quillet
