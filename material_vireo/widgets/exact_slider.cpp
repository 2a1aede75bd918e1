/*
 * Joins a number field, a slider and an optional reset button into one editor of a value, and lays
 * them out anew as the width changes. value_ is what the parts are matched to: input from any of
 * them goes through changeValue, which stores it, updates field and slider and emits valueChanged.
 * setValue does the same for the owner without emitting that signal itself. The end of a change is
 * reported apart, through changeEnded. The slider works in whole steps, so sliderToValue and
 * showOnSlider convert between steps and values and must stay inverse to each other.
 */
#include <material_vireo/widgets/exact_slider.h>

#include <material_vireo/l10n/vireo_localizations.h>
#include <material_vireo/look/vireo_theme.h>
#include <material_vireo/widgets/kit_icons.h>
#include <material_vireo/widgets/number_input.h>

#include <vireo_core/color/color_helper.h>

#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QSlider>
#include <QToolButton>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace quillet {

namespace {

// Resolution of a slider without divisions.
constexpr int continuousSteps = 10000;

// The wheel scrolls what holds the slider (a panel, a dialog), and the keys
// go to the number field: either would move the value without ending a
// change, so the value shown would not be the one applied.
class ScrollThroughSlider : public QSlider {
 public:
  explicit ScrollThroughSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent) { setFocusPolicy(Qt::NoFocus); }

 protected:
  // An ignored wheel event goes on to the parent widget.
  void wheelEvent(QWheelEvent* event) override { event->ignore(); }
};

}  // namespace

ExactSlider::ExactSlider(double value, ExactSliderOptions options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)) {
  // Clamped first, as the field below is built from value_.
  value_ = clampValue(value);
  const VireoTheme& theme = VireoTheme::of(this);
  header_ = new QLabel(options_.header, this);
  header_->setFont(theme.font(TextStyle::titleMedium));
  subtitle_ = new QLabel(options_.subtitle, this);
  subtitle_->setFont(theme.font(TextStyle::bodySmall));
  subtitle_->setVisible(!options_.subtitle.isEmpty());
  field_ = new NumberInput(value_,
                           {.min = options_.min,
                            .max = options_.max,
                            .step = options_.step.value_or(1),
                            .fractionDigits = options_.fractionDigits,
                            .label = options_.label,
                            .liveUpdate = true,
                            .clamp = options_.clamp},
                           this);
  field_->setMaximumWidth(int(options_.fieldWidth));
  slider_ = new ScrollThroughSlider(this);
  slider_->setRange(0, sliderSteps());
  if (options_.color) slider_->setProperty("vireoTrackColor", *options_.color);
  if (options_.thumbColor) slider_->setProperty("vireoThumbColor", *options_.thumbColor);
  slider_->setMinimumWidth(48);
  // reset_ exists only with a default value, so the other methods test it before use.
  if (options_.defaultValue) {
    reset_ = new QToolButton(this);
    reset_->setAutoRaise(true);
    reset_->setIcon(KitIcons::icon(KitIcons::Glyph::reset, theme.scheme.onSurfaceVariant));
    retranslate();
    connect(reset_, &QToolButton::clicked, this, [this] {
      // A reset is a whole change in one click, so the end is reported right after the value.
      changeValue(*options_.defaultValue);
      Q_EMIT changeEnded(*options_.defaultValue);
    });
  }
  if (options_.leading) options_.leading->setParent(this);
  if (options_.bottom) {
    options_.bottom->setParent(this);
    options_.bottom->setFont(theme.font(TextStyle::bodySmall));
  }
  connect(field_, &NumberInput::valueChanged, this, &ExactSlider::changeValue);
  connect(field_, &NumberInput::changeEnded, this, &ExactSlider::changeEnded);
  connect(slider_, &QSlider::valueChanged, this, [this](int position) {
    // Only moves by the user pass; when showOnSlider sets the position, the flag is up and the
    // value is not rounded to a slider step.
    if (!updatingSlider_) changeValue(snap(sliderToValue(position)));
  });
  // Converted and snapped in the same way as during the drag, so the end reports the value the
  // position stands for.
  connect(slider_, &QSlider::sliderReleased, this,
          [this] { Q_EMIT changeEnded(snap(sliderToValue(slider_->sliderPosition()))); });
  // Runs after the connections, yet emits no valueChanged for the starting value, as
  // updatingSlider_ is set meanwhile.
  showOnSlider();
  // The width may not be final yet; resizeEvent picks another arrangement if needed.
  arrange(arrangementFor(options_, width()));
}

ExactSlider* ExactSlider::srgb(SRGBColor channelColor, const QString& header, SRGBColor thumbColor, double value,
                               QWidget* parent, QMargins contentPadding) {
  return new ExactSlider(value,
                         {.fractionDigits = 0,
                          .header = header,
                          .min = 0,
                          .max = 255,
                          .defaultValue = 255,
                          .fieldWidth = 80,
                          .color = ColorHelper::toColor(channelColor),
                          .thumbColor = ColorHelper::toColor(thumbColor),
                          .contentPadding = contentPadding,
                          .clamp = true},
                         parent);
}

int ExactSlider::divisionsOf(const ExactSliderOptions& options) {
  // (max - min) units, not one more: 0..10 in whole numbers is 10 divisions,
  // so every slider position is a value on the grid. Rounded, as 2.3 - 0.1
  // is 2.1999… in doubles; capped, as a slider shows no more positions than
  // it has without divisions (and a long range would overflow the count).
  const double units = (options.max - options.min) * std::pow(10.0, options.fractionDigits);
  // Written with a negation so that NaN ends here too, besides empty, reversed and very short
  // ranges. At least one step remains, so dividing by the step count is possible.
  if (!(units >= 1)) return 1;
  // 0..1000 with two fraction digits would be 100000 units and is held to 10000 steps, 0.1 apart.
  if (units >= continuousSteps) return continuousSteps;
  return int(std::lround(units));
}

int ExactSlider::sliderSteps() const { return options_.useDivisions ? divisionsOf(options_) : continuousSteps; }

// Turns a step into a value. In 0..10 with 10 divisions, step 3 is 3. The ends skip the rounding:
// a range from 0.25 with one digit would otherwise start at 0.3.
double ExactSlider::sliderToValue(int position) const {
  const double value = options_.min + (options_.max - options_.min) * position / sliderSteps();
  if (!options_.useDivisions) return value;
  // The ends are the range's own.
  if (position <= 0) return options_.min;
  if (position >= sliderSteps()) return options_.max;
  // On the grid of the last fraction digit, also where the count was capped.
  const double unit = std::pow(10.0, options_.fractionDigits);
  // Rounding can step past an end that is not on the grid, so the result is clamped again.
  return std::clamp(std::round(value * unit) / unit, options_.min, options_.max);
}

double ExactSlider::clampValue(double v) const {
  // Without the clamp option value_ may lie outside the range; the slider then rests at the nearer
  // end.
  return options_.clamp ? std::clamp(v, options_.min, options_.max) : v;
}

// Rounds to multiples of the step counted from 0, not from min: with step 5 in 2..20, 4 becomes 5
// and 2 becomes 0, which the clamp lifts to 2. It serves the slider only; values from the field
// and the reset button are not snapped.
double ExactSlider::snap(double x) const {
  if (!options_.step || *options_.step <= 0) return x;
  return std::clamp(std::round(x / *options_.step) * *options_.step, options_.min, options_.max);
}

void ExactSlider::changeValue(double v) {
  const double c = clampValue(v);
  if (c != value_) {
    // Stored before the field is told, so a field that reports the same number back finds nothing
    // left to change.
    value_ = c;
    field_->setValue(c);
    showOnSlider();
  }
  // Emitted even when the clamped value is the one already held.
  Q_EMIT valueChanged(c);
}

// For changes made by the owner: the parts follow, but no valueChanged is emitted here.
void ExactSlider::setValue(double value) {
  const double c = clampValue(value);
  if (c == value_) return;
  value_ = c;
  field_->setValue(c);
  showOnSlider();
}

void ExactSlider::setThumbColor(QColor color) {
  slider_->setProperty("vireoThumbColor", color);
  slider_->update();
}

void ExactSlider::showOnSlider() {
  // During a drag the handle stays under the pointer instead of jumping to the snapped value.
  if (slider_->isSliderDown()) return;
  updatingSlider_ = true;
  const double shown = std::clamp(value_, options_.min, options_.max);
  const double span = options_.max - options_.min;
  // A value of 2.5 in 0..10 with 10000 steps goes to 2500. An empty range goes to 0, which avoids
  // a division by zero.
  slider_->setValue(span > 0 ? int(std::lround((shown - options_.min) / span * sliderSteps())) : 0);
  updatingSlider_ = false;
}

ExactSlider::Arrangement ExactSlider::arrangementFor(const ExactSliderOptions& options, int width) {
  // Without a choice by the owner the width decides: 299 gives column, 300 middle and 500 wide.
  if (!options.inlineLayout) {
    if (width < 300) return Arrangement::column;
    if (width < 500) return Arrangement::middle;
    return Arrangement::wide;
  }
  const double needed =
      options.headerWidth + options.fieldWidth + 96 + (options.defaultValue ? 48 : 0) + (options.leading ? 48 : 0) + 12;
  const int inner = width - options.contentPadding.left() - options.contentPadding.right();
  // One row needs both the option set to true and enough room. A header of 120, a field of 80 and
  // a default value need 120 + 80 + 96 + 48 + 12 = 356 inside the padding; below that, or with the
  // option false, there are two rows.
  return *options.inlineLayout && needed <= inner ? Arrangement::oneRow : Arrangement::twoRows;
}

void ExactSlider::retranslate() {
  if (reset_) reset_->setToolTip(VireoLocalizations::of(this).reset());
}

// Built before it joins a window, the slider reads its catalogue again when shown.
void ExactSlider::showEvent(QShowEvent* event) {
  retranslate();
  QWidget::showEvent(event);
}

void ExactSlider::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange) retranslate();
  QWidget::changeEvent(event);
}

void ExactSlider::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const Arrangement next = arrangementFor(options_, width());
  // Rebuilds only when a threshold is crossed, not at each step of a resize.
  if (next != arrangement_) arrange(next);
}

void ExactSlider::arrange(Arrangement arrangement) {
  // arranged_ lets the first call through even if arrangement_ already holds the wanted value.
  if (arranged_ && arrangement == arrangement_) return;
  arrangement_ = arrangement;
  arranged_ = true;
  // A widget takes a new layout only once the old one is gone. The parts survive this, as they are
  // children of the slider widget and not of the layout.
  delete layout();
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(options_.contentPadding);
  grid->setHorizontalSpacing(8);
  grid->setVerticalSpacing(4);
  QWidget* leading = options_.leading;
  // Undoes the fixed widths an earlier arrangement may have set, which would otherwise stay in
  // force.
  field_->setMinimumWidth(0);
  field_->setMaximumWidth(int(options_.fieldWidth));
  header_->setMinimumWidth(0);
  header_->setMaximumWidth(QWIDGETSIZE_MAX);
  int row = 0;
  switch (arrangement) {
    case Arrangement::column: {
      grid->addWidget(header_, row++, 0, 1, 4);
      if (!options_.subtitle.isEmpty()) grid->addWidget(subtitle_, row++, 0, 1, 4);
      int column = 0;
      if (leading) grid->addWidget(leading, row, column++);
      grid->addWidget(field_, row, column++);
      if (reset_) grid->addWidget(reset_, row, column++);
      // Leading, field and reset fill at most columns 0 to 2, so column 3 takes the spare width
      // and keeps them at the left.
      grid->setColumnStretch(3, 1);
      ++row;
      grid->addWidget(slider_, row++, 0, 1, 4);
      break;
    }
    case Arrangement::middle: {
      int column = 0;
      if (leading) grid->addWidget(leading, 0, column++, 3, 1);
      grid->addWidget(header_, row, column);
      grid->addWidget(field_, row++, column + 1, 1, 2);
      if (!options_.subtitle.isEmpty()) grid->addWidget(subtitle_, row++, column, 1, 3);
      // Without a reset button the slider also takes the column that button would have.
      grid->addWidget(slider_, row, column, 1, reset_ ? 2 : 3);
      if (reset_) grid->addWidget(reset_, row, column + 2);
      ++row;
      grid->setColumnStretch(column, 1);
      break;
    }
    case Arrangement::wide: {
      int column = 0;
      if (leading) grid->addWidget(leading, 0, column++);
      header_->setFixedWidth(int(options_.headerWidth));
      // 16 between header and field: the column's 8 beyond the header and the grid's spacing.
      grid->setColumnMinimumWidth(column, int(options_.headerWidth) + 8);
      grid->addWidget(header_, row, column++);
      // The field takes its whole width, so the fields of rows one above
      // the other line up whatever their texts.
      field_->setFixedWidth(int(options_.fieldWidth));
      grid->addWidget(field_, row, column++);
      grid->addWidget(slider_, row, column, 1, 1);
      grid->setColumnStretch(column++, 1);
      if (reset_) grid->addWidget(reset_, row, column++);
      ++row;
      // Starts under the header, past the leading widget if there is one.
      if (!options_.subtitle.isEmpty()) grid->addWidget(subtitle_, row++, leading ? 1 : 0, 1, column);
      break;
    }
    case Arrangement::oneRow:
    case Arrangement::twoRows: {
      field_->setFixedWidth(int(options_.fieldWidth));
      int column = 0;
      if (leading) grid->addWidget(leading, row, column++);
      if (arrangement == Arrangement::oneRow) {
        header_->setFixedWidth(int(options_.headerWidth));
        grid->addWidget(header_, row, column++);
        grid->addWidget(slider_, row, column);
        grid->setColumnStretch(column++, 1);
      } else {
        grid->addWidget(header_, row, column);
        grid->setColumnStretch(column++, 1);
      }
      grid->addWidget(field_, row, column++);
      if (reset_) grid->addWidget(reset_, row, column++);
      ++row;
      // column has counted the cells of the row above, so the slider runs under all of them.
      if (arrangement == Arrangement::twoRows) grid->addWidget(slider_, row++, 0, 1, column);
      if (!options_.subtitle.isEmpty()) grid->addWidget(subtitle_, row++, 0, 1, column);
      break;
    }
  }
  // Placed last, when the grid knows its full column count.
  if (options_.bottom) grid->addWidget(options_.bottom, row++, 0, 1, grid->columnCount());
  // The spare height goes to the row after the content, which so stays at the top.
  grid->setRowStretch(row, 1);
}

}  // namespace quillet
