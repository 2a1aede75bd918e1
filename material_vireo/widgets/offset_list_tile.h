#pragma once

#include <QMargins>
#include <QPointF>
#include <QWidget>

#include <limits>
#include <optional>

class QLabel;

namespace quillet {

class NumberInput;

struct OffsetListTileOptions {
  QString title;
  QString xLabel = QStringLiteral("X");
  QString yLabel = QStringLiteral("Y");
  int fractionDigits = 2;
  std::optional<QMargins> contentPadding;
  std::optional<bool> inlineLayout;
  bool trimZeros = false;
  int spacing = 8;
  int titleGap = 8;
  double min = -std::numeric_limits<double>::infinity();
  // Off: a field reports only a finished change (Enter or leaving it, a
  // step, the end of a drag), so a typed "396" is one change, not three.
  bool liveUpdate = true;
};

// A row that edits an offset as X and Y fields.
class OffsetListTile : public QWidget {
  Q_OBJECT

 public:
  OffsetListTile(QPointF value, OffsetListTileOptions options, QWidget* parent = nullptr);
  void setValue(QPointF value);
  QPointF value() const { return value_; }
  NumberInput* xField() const { return fields_[0]; }
  NumberInput* yField() const { return fields_[1]; }
  // Fraction digits shown for v: with trimZeros, trailing zeros do not count.
  static int digitsFor(double v, int fractionDigits, bool trimZeros);

 Q_SIGNALS:
  void valueChanged(QPointF value);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void arrange(bool trailing);

  OffsetListTileOptions options_;
  QPointF value_;
  QLabel* title_ = nullptr;
  NumberInput* fields_[2] = {nullptr, nullptr};
  std::optional<bool> trailing_;
};

}  // namespace quillet
