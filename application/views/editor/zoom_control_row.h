#pragma once

// One row of the zoom panel for one camera quantity (zoom or rotation): a
// reset button, step buttons, a number field and a slider, which of them
// the panel's controls setting chooses.

#include <QColor>
#include <QIcon>
#include <QString>
#include <QWidget>

class QLabel;
class QSlider;
class QToolButton;

namespace quillet {

class NumberInput;

struct ZoomRowParams {
  // The colour scheme's role that tints the slider.
  enum class Accent { primary, secondary };

  QString key;
  Accent accent = Accent::primary;
  double defaultValue = 0;
  double min = 0;
  double max = 1;
  double step = 1;
  double value = 0;
  QString label;
  QString unit;
  QIcon decrementIcon, incrementIcon, resetIcon;
  QString decrementTip, incrementTip, resetTip;

  // The value a step button goes to: one step in the direction, kept in the range.
  double stepTarget(int direction) const;
  // Reset is offered once the value is visibly off its default.
  bool canReset() const;
  // "100.0%"
  QString valueText() const;
};

class ZoomControlRow : public QWidget {
  Q_OBJECT

 public:
  // Which parts the row has; the step buttons belong to the number field when it has one.
  struct Parts {
    bool slider = false;
    bool input = false;
    bool buttons = false;
  };

  ZoomControlRow(Parts parts, ZoomRowParams params, QWidget* parent = nullptr);
  ~ZoomControlRow() override;

  // New values of the same row; a field being edited keeps its text.
  void setParams(ZoomRowParams params);
  const ZoomRowParams& params() const { return params_; }

  // The width of the number field's box in a row of that width.
  static int inputBoxWidth(int rowWidth, bool stepButtons);

  QToolButton* resetButton() const { return reset_; }
  // The row's own step buttons (for `buttons` and `sliderAndButtons`), else
  // the number field's, else none.
  QToolButton* decrementButton() const;
  QToolButton* incrementButton() const;
  NumberInput* input() const { return input_; }
  QSlider* slider() const { return slider_; }
  // The value shown over the slider while it is dragged.
  QLabel* valueLabel() const { return valueLabel_; }
  bool isDragging() const { return dragging_; }

 Q_SIGNALS:
  void changed(double value);
  void changeEnded(double value);
  // The number field gained or lost the keyboard focus.
  void focusChanged(bool focused);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void refresh();
  void sizeInput();
  void placeValueLabel();
  // A button press: the focus leaves the field, then one finished change.
  void commit(double value);
  int toSlider(double value) const;

  Parts parts_;
  ZoomRowParams params_;
  QToolButton* reset_ = nullptr;
  QToolButton* down_ = nullptr;
  QToolButton* up_ = nullptr;
  NumberInput* input_ = nullptr;
  QSlider* slider_ = nullptr;
  QLabel* valueLabel_ = nullptr;
  bool updating_ = false;
  bool dragging_ = false;
  bool focused_ = false;
};

}  // namespace quillet
