#pragma once

#include <material_vireo/look/color_scheme.h>

#include <QWidget>

class QCheckBox;

namespace quillet {

// Four 12 × 12 squares showing a scheme: primary, secondary, primary
// container and tertiary, each rounding only its outer corner.
class ThemeBox : public QWidget {
  Q_OBJECT

 public:
  explicit ThemeBox(ColorScheme scheme, QWidget* parent = nullptr);
  QSize sizeHint() const override { return {24, 24}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  ColorScheme scheme_;
};

// A list row with an icon, title and subtitle, and at its end an optional
// text, a divider and a switch; tapping the row and flipping the switch are
// separate actions.
class AdvancedSwitchListTile : public QWidget {
  Q_OBJECT

 public:
  AdvancedSwitchListTile(const QIcon& leading, const QString& title, const QString& subtitle, const QString& trailing,
                         bool value, QWidget* parent = nullptr);
  QCheckBox* switchButton() const { return switch_; }
  void setSelected(bool selected);

 Q_SIGNALS:
  void tapped();
  void toggled(bool value);

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QCheckBox* switch_ = nullptr;
  bool selected_ = false;
};

}  // namespace quillet
