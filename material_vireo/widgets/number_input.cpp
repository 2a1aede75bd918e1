/*
 * Runs a one-number field whose value can be typed, stepped or dragged. Key, wheel, button and
 * drag events reach eventFilter, which leads to step or changeValue; these clamp to the limits,
 * rewrite the text and emit. Typed text goes another way: onTextEdited publishes it during typing
 * when liveUpdate is set, and commitTextValue checks it on focus loss. value_ is the current
 * number and endValue_ the last finished one, so a commit can tell an edit from a mere loss of
 * focus. setValue and setOptions emit nothing.
 */
#include <material_vireo/widgets/number_input.h>

#include <material_vireo/look/vireo_theme.h>
#include <material_vireo/widgets/kit_icons.h>

#include <QApplication>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStyleHints>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>

#include <cmath>

namespace quillet {

namespace {

// Infinite bounds leave a finite x as it is; if lo exceeds hi, lo wins, where std::clamp would be
// undefined.
double clampTo(double x, double lo, double hi) { return std::max(lo, std::min(hi, x)); }

}  // namespace

// Every comma becomes a point, so "1,5" gives 1.5, but "1,234.5" turns into "1.234.5" and fails,
// as empty text does.
std::optional<double> NumberInput::parseNumber(QString text) {
  text.replace(QLatin1Char(','), QLatin1Char('.'));
  bool ok = false;
  const double v = text.toDouble(&ok);
  if (!ok) return std::nullopt;
  return v;
}

QString NumberInput::format(double value, int fractionDigits, bool fixedDigits) {
  const QString s = QString::number(value, 'f', fractionDigits);
  if (fixedDigits) return s;
  // Rounding must not hide digits: 2.25 at one digit would read back as another number, so the
  // shortest exact form "2.25" is shown instead.
  if (std::abs(s.toDouble() - value) >= 1e-9) return QString::number(value, 'g', QLocale::FloatingPointShortest);
  return s;
}

NumberInput::NumberInput(double value, NumberInputOptions options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)) {
  auto* layout = new QGridLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setHorizontalSpacing(2);
  layout->setVerticalSpacing(2);
  label_ = new QLabel(this);
  error_ = new QLabel(this);
  edit_ = new QLineEdit(this);
  edit_->setAlignment(Qt::AlignCenter);
  edit_->setTextMargins(0, 8, 0, 8);
  edit_->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  edit_->installEventFilter(this);
  for (int i = 0; i < 2; ++i) {
    auto* button = new QToolButton(this);
    button->setAutoRaise(true);
    button->installEventFilter(this);
    buttons_[i] = button;
  }
  layout->addWidget(label_, 0, 1);
  layout->addWidget(buttons_[0], 1, 0);
  layout->addWidget(edit_, 1, 1);
  layout->addWidget(buttons_[1], 1, 2);
  layout->addWidget(error_, 2, 1);
  layout->setColumnStretch(1, 1);

  holdTimer_ = new QTimer(this);
  holdTimer_->setSingleShot(true);
  repeatTimer_ = new QTimer(this);
  repeatTimer_->setInterval(200);
  connect(holdTimer_, &QTimer::timeout, this, [this] {
    // Tells the coming release that the hold has already stepped, so it adds no step of its own.
    held_ = true;
    startStepping(holdDirection_);
  });
  connect(repeatTimer_, &QTimer::timeout, this, [this] {
    if (!step(holdDirection_, QGuiApplication::queryKeyboardModifiers())) repeatTimer_->stop();
  });
  connect(edit_, &QLineEdit::textEdited, this, &NumberInput::onTextEdited);
  // Enter only takes the focus away; the focus loss commits.
  connect(edit_, &QLineEdit::returnPressed, edit_, [this] { edit_->clearFocus(); });

  setOptions(options_);
  syncValue(value);
  // The starting value counts as finished, so leaving the field at that value reports nothing.
  endValue_ = value_;
}

NumberInput::~NumberInput() {
  holdTimer_->stop();
  repeatTimer_->stop();
}

bool NumberInput::isStepping() const { return holdTimer_->isActive() || repeatTimer_->isActive(); }

void NumberInput::setOptions(NumberInputOptions options) {
  const bool reformat =
      options.fractionDigits != options_.fractionDigits || options.fixedDigits != options_.fixedDigits;
  options_ = std::move(options);
  const VireoTheme& theme = VireoTheme::of(this);
  label_->setText(options_.label);
  label_->setVisible(!options_.label.isEmpty());
  label_->setFont(theme.font(TextStyle::labelSmall));
  label_->setAlignment(Qt::AlignCenter);
  error_->setFont(theme.font(TextStyle::bodySmall));
  error_->setText(options_.errorText.value_or(QString()));
  QPalette errorPalette = error_->palette();
  errorPalette.setColor(QPalette::WindowText, theme.scheme.error);
  error_->setPalette(errorPalette);
  const QColor iconColor = theme.scheme.onSurfaceVariant;
  buttons_[0]->setIcon(options_.decrementIcon.isNull() ? KitIcons::icon(KitIcons::Glyph::minus, iconColor)
                                                       : options_.decrementIcon);
  buttons_[1]->setIcon(options_.incrementIcon.isNull() ? KitIcons::icon(KitIcons::Glyph::plus, iconColor)
                                                       : options_.incrementIcon);
  for (auto* button : buttons_) button->setVisible(options_.showStepButtons);
  // New digit settings rewrite the text from value_, but not while the user is editing it.
  if (reformat && !edit_->hasFocus()) syncValue(value_);
  // The label's visibility depends on the error text, which may be new, so the flag is applied
  // again.
  setInvalid(invalid_);
  updateButtons();
}

// An owner that echoes a live edit returns at the first test with endValue_ untouched: after
// typing 5 over 3, setValue(5) changes nothing and the focus loss still emits changeEnded(5).
void NumberInput::setValue(double value) {
  if (value == value_ && !invalid_) return;
  endValue_ = value;
  if (edit_->hasFocus()) {
    value_ = value;
  } else if (!options_.liveUpdate || parseNumber(edit_->text().trimmed()) != value) {
    syncValue(value);
  } else {
    // With liveUpdate, text that already means this value stays as typed: "1.50" is not rewritten
    // to "1.5".
    value_ = value;
  }
  updateButtons();
}

// Takes x as given, without clamping or a signal; with clamp set, a number outside the limits is
// shown and flagged.
void NumberInput::syncValue(double x) {
  value_ = x;
  edit_->setText(format(x, options_.fractionDigits, options_.fixedDigits));
  setInvalid(!isValid(x));
  updateButtons();
}

bool NumberInput::isValid(double x) const {
  if (!std::isfinite(x)) return false;
  if (!options_.clamp) return true;
  return options_.min <= x && x <= options_.max;
}

void NumberInput::setInvalid(bool invalid) {
  invalid_ = invalid;
  if (edit_->property("vireoError").toBool() != invalid) {
    edit_->setProperty("vireoError", invalid);
    edit_->update();
  }
  error_->setVisible(invalid && !error_->text().isEmpty());
}

void NumberInput::commitTextValue() {
  const std::optional<double> number = parseNumber(edit_->text().trimmed());
  // Refused text stays in the field, marked invalid; value_ keeps its number and nothing is
  // emitted.
  if (!number || !isValid(*number)) {
    setInvalid(true);
    return;
  }
  const double v = options_.clamp ? clampTo(*number, options_.min, options_.max) : *number;
  value_ = v;
  setInvalid(false);
  edit_->setText(format(v, options_.fractionDigits, options_.fixedDigits));
  updateButtons();
  // Every focus loss commits; one that keeps the finished value is no edit.
  if (v == endValue_) return;
  Q_EMIT valueChanged(v);
  reportEnd(v);
}

// endValue_ is recorded first, so a commit set off by a slot compares with the new number.
void NumberInput::reportEnd(double x) {
  endValue_ = x;
  Q_EMIT changeEnded(x);
}

// Half-typed text such as "-" is passed over without an error, which waits for the commit. The
// text is not rewritten here, so the cursor stays where it is.
void NumberInput::onTextEdited(const QString& text) {
  if (!options_.liveUpdate) return;
  const std::optional<double> number = parseNumber(text);
  if (!number || !isValid(*number)) return;
  value_ = *number;
  updateButtons();
  Q_EMIT valueChanged(*number);
}

// Emits valueChanged alone; the caller decides when the change has ended. An unchanged result
// still goes through while the field is invalid, so the refused text is replaced.
void NumberInput::changeValue(double x) {
  const double result = clampTo(x, options_.min, options_.max);
  if (result == value_ && !invalid_) return;
  value_ = result;
  setInvalid(false);
  edit_->setText(format(result, options_.fractionDigits, options_.fixedDigits));
  updateButtons();
  Q_EMIT valueChanged(result);
}

// With a step of 1, Shift gives 5, Alt 0.1 and both together 0.5.
double NumberInput::effectiveStep(Qt::KeyboardModifiers modifiers) const {
  double factor = modifiers & Qt::ShiftModifier ? 5 : 1;
  if (modifiers & Qt::AltModifier) factor /= 10;
  return options_.step * factor;
}

bool NumberInput::step(int direction, Qt::KeyboardModifiers modifiers) {
  const double next = clampTo(value_ + direction * effectiveStep(modifiers), options_.min, options_.max);
  if (next == value_) return false;
  changeValue(next);
  reportEnd(next);
  return true;
}

void NumberInput::updateButtons() {
  buttons_[0]->setEnabled(options_.min < value_);
  buttons_[1]->setEnabled(value_ < options_.max);
  // eventFilter passes over a disabled button, so its release would not end the hold; it has to
  // end here.
  if (!buttons_[0]->isEnabled() && holdDirection_ < 0) stopStepping();
  if (!buttons_[1]->isEnabled() && holdDirection_ > 0) stopStepping();
}

void NumberInput::startStepping(int direction) {
  repeatTimer_->stop();
  holdDirection_ = direction;
  // A first step that lands on the limit still starts the repeat; the next tick finds nothing to
  // change and stops it.
  if (step(direction, QGuiApplication::queryKeyboardModifiers())) repeatTimer_->start();
}

void NumberInput::stopStepping() {
  holdTimer_->stop();
  repeatTimer_->stop();
}

bool NumberInput::eventFilter(QObject* watched, QEvent* event) {
  for (int i = 0; i < 2; ++i) {
    if (watched != buttons_[i] || !buttons_[i]->isEnabled()) continue;
    const int direction = i == 0 ? -1 : 1;
    if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
      // A press does not step yet: either the hold timer fires or the release makes the step.
      held_ = false;
      holdDirection_ = direction;
      holdTimer_->start(QGuiApplication::styleHints()->mousePressAndHoldInterval());
    } else if (event->type() == QEvent::MouseButtonRelease &&
               static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
      const bool wasHeld = held_;
      stopStepping();
      held_ = false;
      holdDirection_ = 0;
      // Sliding off the button before letting go cancels the click.
      if (!wasHeld && buttons_[i]->rect().contains(static_cast<QMouseEvent*>(event)->position().toPoint())) {
        step(direction, static_cast<QMouseEvent*>(event)->modifiers());
      }
    }
    return false;
  }
  if (watched != edit_) return QWidget::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::KeyPress: {
      auto* key = static_cast<QKeyEvent*>(event);
      if (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) {
        step(key->key() == Qt::Key_Up ? 1 : -1, key->modifiers());
        return true;
      }
      break;
    }
    case QEvent::ShortcutOverride: {
      // Keys typed into the field are the field's, not the application's shortcuts'.
      auto* key = static_cast<QKeyEvent*>(event);
      // Accepting makes Qt deliver the key as an ordinary press. Control combinations other than
      // these editing ones, such as Ctrl+S, are not claimed here.
      if (!(key->modifiers() & Qt::ControlModifier) || key->key() == Qt::Key_A || key->key() == Qt::Key_C ||
          key->key() == Qt::Key_V || key->key() == Qt::Key_X || key->key() == Qt::Key_Z) {
        event->accept();
      }
      break;
    }
    case QEvent::Wheel: {
      auto* wheel = static_cast<QWheelEvent*>(event);
      if (!edit_->hasFocus() || wheel->angleDelta().y() == 0) {
        wheel->ignore();
        return false;  // not ours: it goes on to the enclosing panel, which scrolls
      }
      // One step per event, whatever the size of the delta.
      step(wheel->angleDelta().y() > 0 ? 1 : -1, wheel->modifiers());
      wheel->accept();
      return true;
    }
    case QEvent::MouseButtonPress: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() == Qt::LeftButton && mouse->modifiers() & Qt::ControlModifier) {
        dragAnchor_ = mouse->position().x();
        dragAccumulator_ = 0;
        // Consumed, so the line edit does not move its cursor or start a selection.
        return true;
      }
      break;
    }
    case QEvent::MouseMove: {
      if (!dragAnchor_) break;
      auto* mouse = static_cast<QMouseEvent*>(event);
      const double x = mouse->position().x();
      // Eight pixels make one step and the remainder is carried: two moves of 5 pixels give 0.625,
      // then 1.25, which is one step with 0.25 left. trunc makes leftward drags behave the same.
      dragAccumulator_ += (x - *dragAnchor_) / 8;
      dragAnchor_ = x;
      const double n = std::trunc(dragAccumulator_);
      if (n != 0) {
        dragAccumulator_ -= n;
        changeValue(value_ + n * effectiveStep(mouse->modifiers()));
      }
      return true;
    }
    case QEvent::MouseButtonRelease: {
      if (!dragAnchor_) break;
      dragAnchor_.reset();
      // The moves sent valueChanged alone; the finished change is reported here, once per drag.
      reportEnd(value_);
      return true;
    }
    case QEvent::FocusOut: commitTextValue(); break;
    default: break;
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace quillet
