/*
 * Shows one camera quantity as a row of controls and reports what the user asks for, without
 * changing the quantity itself. The parts are fixed at construction; after that the owner passes
 * new values in, and refresh() writes them to the widgets. User input leaves through two signals,
 * one for each change and one for its end, so the owner can follow a drag live and finish it once.
 * A flag set during refresh() keeps the row's own updates from coming back as user input.
 */
#include <application/views/editor/zoom_control_row.h>

#include <material_vireo/look/vireo_theme.h>
#include <material_vireo/widgets/number_input.h>

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace quillet {
namespace {

// The slider counts in tenths: the one fraction digit the row shows.
constexpr double kSliderScale = 10;
// In the row's own unit, percent or degrees. It absorbs rounding from the conversion of the camera
// value, so a value that is back at its default doesn't leave reset enabled.
constexpr double kResetEpsilon = 0.000001;

}  // namespace

// At a limit this returns the limit itself: with a maximum of 1000 and a step of 10, 990 goes to
// 1000 and 1000 stays. refresh() relies on that to disable the button.
double ZoomRowParams::stepTarget(int direction) const { return std::clamp(value + direction * step, min, max); }

bool ZoomRowParams::canReset() const { return std::abs(value - defaultValue) >= kResetEpsilon; }

QString ZoomRowParams::valueText() const { return QString::number(value, 'f', 1) + unit; }

// The body reads params_, since `params` has been moved from. The object name, the reset icon and
// the row's own button icons and tips are taken here and aren't touched by later setParams()
// calls.
ZoomControlRow::ZoomControlRow(Parts parts, ZoomRowParams params, QWidget* parent)
    : QWidget(parent), parts_(parts), params_(std::move(params)) {
  setObjectName(params_.key);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  auto iconButton = [this](const QIcon& icon, const QString& tip) {
    auto* button = new QToolButton(this);
    button->setIcon(icon);
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    button->setAutoRaise(true);
    button->setMinimumSize(32, 32);
    button->setStyleSheet(QStringLiteral("QToolButton { padding: 4px; }"));
    return button;
  };
  reset_ = iconButton(params_.resetIcon, params_.resetTip);
  reset_->setObjectName(QStringLiteral("reset"));
  connect(reset_, &QToolButton::clicked, this, [this] { commit(params_.defaultValue); });
  row->addWidget(reset_);
  // A slider alone or the reset alone needs no divider.
  if (parts.input || parts.buttons) {
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::VLine);
    divider->setFixedSize(8, 24);
    row->addWidget(divider);
  }
  // With a number field the step buttons are the field's own, switched on in refresh(), so the row
  // adds its pair just when there is no field.
  if (parts.buttons && !parts.input) {
    down_ = iconButton(params_.decrementIcon, params_.decrementTip);
    up_ = iconButton(params_.incrementIcon, params_.incrementTip);
    connect(down_, &QToolButton::clicked, this, [this] { commit(params_.stepTarget(-1)); });
    connect(up_, &QToolButton::clicked, this, [this] { commit(params_.stepTarget(1)); });
    row->addWidget(down_);
    row->addWidget(up_);
  }
  if (parts.input) {
    // Starts with default options; the refresh() at the end of the constructor sets the real ones.
    input_ = new NumberInput(params_.value, {}, this);
    // The field takes any number; the row keeps it in the range (a typed 5 %
    // below a 10 % minimum is the minimum, not an error).
    connect(input_, &NumberInput::valueChanged, this, [this](double v) {
      if (!updating_) Q_EMIT changed(std::clamp(v, params_.min, params_.max));
    });
    connect(input_, &NumberInput::changeEnded, this, [this](double v) {
      if (!updating_) Q_EMIT changeEnded(std::clamp(v, params_.min, params_.max));
    });
    // Focus anywhere in the field (its text, its buttons) counts.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
      // Focus moving between the field's text and its buttons leaves this value as it was, so it
      // isn't reported as a loss and a gain.
      const bool focused = now && (now == input_ || input_->isAncestorOf(now));
      if (focused == focused_) return;
      focused_ = focused;
      Q_EMIT focusChanged(focused);
    });
    // Alone, the field takes the free width; beside a slider it gets a fixed width from
    // sizeInput() and the slider takes the rest.
    row->addWidget(input_, parts.slider ? 0 : 1);
  }
  if (parts.slider) {
    slider_ = new QSlider(Qt::Horizontal, this);
    slider_->setAccessibleName(params_.label);
    slider_->setContentsMargins(8, 0, 8, 0);
    connect(slider_, &QSlider::sliderPressed, this, [this] {
      dragging_ = true;
      placeValueLabel();
    });
    connect(slider_, &QSlider::valueChanged, this, [this](int position) {
      // refresh() moves the slider too, and those moves must not be sent back as the user's.
      if (updating_) return;
      const double v = position / kSliderScale;
      Q_EMIT changed(v);
      // A click on the track or a key is a finished change of its own.
      if (!slider_->isSliderDown()) Q_EMIT changeEnded(v);
    });
    connect(slider_, &QSlider::sliderReleased, this, [this] {
      dragging_ = false;
      valueLabel_->hide();
      // Ends the whole drag once, however many changes it sent.
      Q_EMIT changeEnded(slider_->value() / kSliderScale);
    });
    auto* padded = new QWidget(this);
    auto* padding = new QHBoxLayout(padded);
    padding->setContentsMargins(8, 0, 8, 0);
    padding->addWidget(slider_);
    row->addWidget(padded, 1);
    // Not part of the layout: placeValueLabel() moves it over the slider by hand, so showing it
    // doesn't shift the row.
    valueLabel_ = new QLabel(this);
    valueLabel_->setObjectName(QStringLiteral("valueLabel"));
    valueLabel_->setAutoFillBackground(true);
    valueLabel_->hide();
  }
  // Without a part that fills, the row is as narrow as its content.
  if (!parts.slider && !parts.input) row->addStretch(0);
  refresh();
}

ZoomControlRow::~ZoomControlRow() = default;

// The row's own button comes first, then the field's if its step buttons are switched on, else
// null.
QToolButton* ZoomControlRow::decrementButton() const {
  if (down_) return down_;
  return input_ && input_->options().showStepButtons ? input_->decrementButton() : nullptr;
}

QToolButton* ZoomControlRow::incrementButton() const {
  if (up_) return up_;
  return input_ && input_->options().showStepButtons ? input_->incrementButton() : nullptr;
}

void ZoomControlRow::setParams(ZoomRowParams params) {
  params_ = std::move(params);
  refresh();
}

// The box gets 65 % of what is left after 40 pixels: a row of 200 gives 104 with step buttons and
// the limit of 96 without.
int ZoomControlRow::inputBoxWidth(int rowWidth, bool stepButtons) {
  const double box = (rowWidth - 40) * 0.65;
  return int(std::clamp(box, 0.0, stepButtons ? 180.0 : 96.0));
}

void ZoomControlRow::commit(double value) {
  // A field being edited keeps its text, so the focus has to go first for the field to show the
  // button's value. The new value is sent afterwards.
  if (QWidget* focus = QApplication::focusWidget()) focus->clearFocus();
  Q_EMIT changed(value);
  Q_EMIT changeEnded(value);
}

// Clamps, then rounds to tenths: 28.6479 becomes position 286.
int ZoomControlRow::toSlider(double value) const {
  return int(std::lround(std::clamp(value, params_.min, params_.max) * kSliderScale));
}

void ZoomControlRow::refresh() {
  // Setting ranges and values below makes the child widgets emit their change signals; the
  // handlers drop them while this is set.
  updating_ = true;
  reset_->setEnabled(params_.canReset());
  // An exact comparison is enough, as stepTarget() returns the limit itself at the end of the
  // range.
  if (down_) down_->setEnabled(params_.stepTarget(-1) != params_.value);
  if (up_) up_->setEnabled(params_.stepTarget(1) != params_.value);
  if (input_) {
    NumberInputOptions options;
    options.min = params_.min;
    options.max = params_.max;
    options.step = params_.step;
    options.fractionDigits = 1;
    // 28.6, not the camera's 28.64788975654116.
    options.fixedDigits = true;
    options.label = params_.label;
    options.showStepButtons = parts_.buttons;
    options.decrementIcon = params_.decrementIcon;
    options.incrementIcon = params_.incrementIcon;
    const NumberInputOptions& current = input_->options();
    // The options are set again just when one of these differs; a camera move that changes the
    // value alone skips this.
    if (current.min != options.min || current.max != options.max || current.step != options.step ||
        current.label != options.label || current.showStepButtons != options.showStepButtons ||
        current.fractionDigits != options.fractionDigits || !current.fixedDigits) {
      input_->setOptions(std::move(options));
    }
    input_->setValue(params_.value);
    if (input_->decrementButton()) input_->decrementButton()->setToolTip(params_.decrementTip);
    if (input_->incrementButton()) input_->incrementButton()->setToolTip(params_.incrementTip);
  }
  if (slider_) {
    slider_->setRange(toSlider(params_.min), toSlider(params_.max));
    // At least 1, since a step under 0.05 would round to 0 and leave the arrow keys without
    // effect.
    slider_->setSingleStep(std::max(1, int(std::lround(params_.step * kSliderScale))));
    slider_->setPageStep(slider_->singleStep());
    // While the user holds the handle, the camera's answer must not move it; the texts below still
    // follow.
    if (!slider_->isSliderDown()) slider_->setValue(toSlider(params_.value));
    QPalette palette = slider_->palette();
    const ColorScheme& scheme = VireoTheme::of(this).scheme;
    palette.setColor(QPalette::Highlight,
                     params_.accent == ZoomRowParams::Accent::secondary ? scheme.secondary : scheme.primary);
    slider_->setPalette(palette);
    const QString text = params_.valueText();
    slider_->setToolTip(params_.label + QStringLiteral(": ") + text);
    slider_->setAccessibleDescription(text);
    valueLabel_->setText(text);
    // The new text can have another width, so the label is centred again.
    if (dragging_) placeValueLabel();
  }
  updating_ = false;
  sizeInput();
}

void ZoomControlRow::sizeInput() {
  // A field without a slider is left to the layout's stretch.
  if (!input_ || !slider_) return;
  input_->setFixedWidth(inputBoxWidth(width(), parts_.buttons));
}

void ZoomControlRow::placeValueLabel() {
  if (!valueLabel_ || !dragging_) return;
  valueLabel_->adjustSize();
  const QPoint handle = slider_->mapTo(this, QPoint(0, 0));
  // At least 1, so an empty range doesn't divide by zero.
  const double span = std::max(1, slider_->maximum() - slider_->minimum());
  // For a range of -1800 to 1800, position 0 lies at half the slider's width. The next line
  // centres the label there and keeps it inside the row; its inner max stops the upper bound from
  // falling below 0.
  const int x = handle.x() + int((slider_->value() - slider_->minimum()) / span * slider_->width());
  valueLabel_->move(std::clamp(x - valueLabel_->width() / 2, 0, std::max(0, width() - valueLabel_->width())), 0);
  valueLabel_->show();
  valueLabel_->raise();
}

void ZoomControlRow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The field's width depends on the row's, so it is worked out anew on each resize.
  sizeInput();
}

}  // namespace quillet
