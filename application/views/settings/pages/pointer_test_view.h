#pragma once

#include <QColor>
#include <QWidget>

#include <optional>

class QEvent;
class QVariantAnimation;

namespace quillet {

class VireoListTile;

// Shows what the system reports of a pointer: a test area coloured by the
// kind of the last event, and rows with the device, the pressed buttons and
// the pressure (with the lowest and highest seen in that event).
class PointerTestView : public QWidget {
  Q_OBJECT

 public:
  enum class Kind { none, touch, mouse, stylus, invertedStylus, unknown };

  explicit PointerTestView(QWidget* parent = nullptr);

  QWidget* area() const { return area_; }
  // The colour the area is fading to; none is the surface's own.
  std::optional<QColor> color() const { return color_; }
  VireoListTile* typeRow() const { return type_; }
  VireoListTile* inputRow() const { return input_; }
  VireoListTile* pressureRow() const { return pressure_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void record(Kind kind, int buttons, std::optional<double> pressure, std::optional<double> minimum,
              std::optional<double> maximum, std::optional<QColor> color);
  void refresh();

  QWidget* area_;
  QVariantAnimation* fade_;
  VireoListTile* type_;
  VireoListTile* input_;
  VireoListTile* pressure_;
  Kind kind_ = Kind::none;
  int buttons_ = 0;
  std::optional<double> pressureValue_;
  std::optional<double> minimum_;
  std::optional<double> maximum_;
  std::optional<QColor> color_;
};

}  // namespace quillet
