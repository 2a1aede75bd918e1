#pragma once

#include <QIcon>
#include <QString>
#include <QWidget>

#include <limits>
#include <optional>

class QLabel;
class QLineEdit;
class QTimer;
class QToolButton;

namespace quillet {

struct NumberInputOptions {
  double min = -std::numeric_limits<double>::infinity();
  double max = std::numeric_limits<double>::infinity();
  double step = 1;
  int fractionDigits = 0;
  QString label;
  std::optional<QString> errorText;
  bool showStepButtons = false;
  bool liveUpdate = false;
  bool clamp = false;
  bool fixedDigits = false;
  QIcon decrementIcon;
  QIcon incrementIcon;
};

// A field for one number. Typed text accepts a decimal comma or point and is
// committed when the field loses focus (Enter takes the focus away); the value
// also changes with the step buttons, Up and Down, the wheel (only while the
// field has focus, so an unfocused field lets the panel scroll) and by dragging
// sideways with Control held. Shift makes a step five times larger, Alt ten
// times smaller.
class NumberInput : public QWidget {
  Q_OBJECT

 public:
  explicit NumberInput(double value, NumberInputOptions options = {}, QWidget* parent = nullptr);
  ~NumberInput() override;

  // A new value from the owner: text being edited is left alone.
  void setValue(double value);
  void setOptions(NumberInputOptions options);
  const NumberInputOptions& options() const { return options_; }

  double value() const { return value_; }
  bool isInvalid() const { return invalid_; }
  QLineEdit* lineEdit() const { return edit_; }
  QToolButton* decrementButton() const { return buttons_[0]; }
  QToolButton* incrementButton() const { return buttons_[1]; }
  // A held step button is waiting to step or repeating.
  bool isStepping() const;

  static std::optional<double> parseNumber(QString text);
  static QString format(double value, int fractionDigits, bool fixedDigits);

 Q_SIGNALS:
  // Every new value.
  void valueChanged(double value);
  // A finished change: a commit, each step, the end of a drag.
  void changeEnded(double value);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void syncValue(double x);
  bool isValid(double x) const;
  void commitTextValue();
  void changeValue(double x);
  bool step(int direction, Qt::KeyboardModifiers modifiers);
  double effectiveStep(Qt::KeyboardModifiers modifiers) const;
  void reportEnd(double x);
  void setInvalid(bool invalid);
  void updateButtons();
  void onTextEdited(const QString& text);
  void startStepping(int direction);
  void stopStepping();

  NumberInputOptions options_;
  double value_ = 0;
  // The value the owner last knows as finished: a commit that keeps it is no edit.
  double endValue_ = 0;
  bool invalid_ = false;
  QLineEdit* edit_ = nullptr;
  QLabel* label_ = nullptr;
  QLabel* error_ = nullptr;
  QToolButton* buttons_[2] = {nullptr, nullptr};
  QTimer* holdTimer_ = nullptr;
  QTimer* repeatTimer_ = nullptr;
  int holdDirection_ = 0;
  bool held_ = false;
  std::optional<double> dragAnchor_;
  double dragAccumulator_ = 0;
};

}  // namespace quillet
