/*
 * Edits a point as two number fields beside or below a title. Each field writes its own coordinate
 * into the shared value and announces the whole point, while a value set from outside goes to both
 * fields. The row picks its layout from its width and options, at construction and again on each
 * resize, and rebuilds it only when the choice flips.
 */
#include <material_vireo/widgets/offset_list_tile.h>

#include <material_vireo/look/vireo_theme.h>
#include <material_vireo/widgets/number_input.h>

#include <QGridLayout>
#include <QLabel>

namespace quillet {

int OffsetListTile::digitsFor(double v, int fractionDigits, bool trimZeros) {
  if (!trimZeros) return fractionDigits;
  QString text = QString::number(v, 'f', fractionDigits);
  // Without a point, as with zero fraction digits, the loop below would strip zeros of the whole
  // number, such as those of "100".
  if (!text.contains(QLatin1Char('.'))) return 0;
  while (text.endsWith(QLatin1Char('0'))) text.chop(1);
  if (text.endsWith(QLatin1Char('.'))) return 0;
  // With two digits, 1.5 prints as "1.50", is cut to "1.5" and gives 3 - 1 - 1 = 1; 2 ends as "2."
  // and has returned 0 above.
  return int(text.size() - text.indexOf(QLatin1Char('.')) - 1);
}

OffsetListTile::OffsetListTile(QPointF value, OffsetListTileOptions options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)), value_(value) {
  title_ = new QLabel(options_.title, this);
  title_->setFont(VireoTheme::of(this).font(TextStyle::titleMedium));
  for (int axis = 0; axis < 2; ++axis) {
    const double v = axis == 0 ? value.x() : value.y();
    // Only a lower bound is passed on, so clamping leaves the upper end open.
    fields_[axis] = new NumberInput(v,
                                    {.min = options_.min,
                                     .step = 1,
                                     .fractionDigits = digitsFor(v, options_.fractionDigits, options_.trimZeros),
                                     .label = axis == 0 ? options_.xLabel : options_.yLabel,
                                     .liveUpdate = options_.liveUpdate,
                                     .clamp = true,
                                     .fixedDigits = true},
                                    this);
    auto report = [this, axis](double v) {
      value_ = axis == 0 ? QPointF(v, value_.y()) : QPointF(value_.x(), v);
      Q_EMIT valueChanged(value_);
    };
    if (options_.liveUpdate)
      connect(fields_[axis], &NumberInput::valueChanged, this, report);
    else
      connect(fields_[axis], &NumberInput::changeEnded, this, report);
  }
  // Any set inlineLayout, even false, rules out the trailing form at every width.
  arrange(!options_.inlineLayout && width() >= 350);
}

void OffsetListTile::setValue(QPointF value) {
  // Stored before the fields change, so a report from one of them would pair with the new other
  // coordinate.
  value_ = value;
  for (int axis = 0; axis < 2; ++axis) {
    const double v = axis == 0 ? value.x() : value.y();
    NumberInputOptions o = fields_[axis]->options();
    // With trimZeros the digits depend on the value: going from 1.5 to 2.25 raises them from one
    // to two.
    o.fractionDigits = digitsFor(v, options_.fractionDigits, options_.trimZeros);
    fields_[axis]->setOptions(o);
    fields_[axis]->setValue(v);
  }
}

void OffsetListTile::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  arrange(!options_.inlineLayout && width() >= 350);
}

void OffsetListTile::arrange(bool trailing) {
  // trailing_ starts empty and equals neither bool, so the first call always builds a layout.
  if (trailing_ == trailing) return;
  trailing_ = trailing;
  // A widget takes a new layout only once the old one is gone; the title and fields are children
  // of the row and survive this.
  delete layout();
  auto* grid = new QGridLayout(this);
  grid->setHorizontalSpacing(options_.spacing);
  grid->setContentsMargins(options_.contentPadding.value_or(QMargins(16, 8, 16, 8)));
  for (auto* field : fields_) {
    field->setFixedWidth(trailing ? 100 : QWIDGETSIZE_MAX);
    // setFixedWidth also raised the minimum to the huge maximum; clearing it lets the columns size
    // the fields.
    if (!trailing) field->setMinimumWidth(0);
  }
  if (trailing) {
    grid->addWidget(title_, 0, 0);
    grid->setColumnStretch(0, 1);
    grid->addWidget(fields_[0], 0, 1);
    grid->addWidget(fields_[1], 0, 2);
  } else if (options_.inlineLayout.value_or(false)) {
    grid->addWidget(title_, 0, 0);
    grid->addItem(new QSpacerItem(options_.titleGap - options_.spacing, 0), 0, 1);
    grid->addWidget(fields_[0], 0, 2);
    grid->addWidget(fields_[1], 0, 3);
    grid->setColumnStretch(2, 1);
    grid->setColumnStretch(3, 1);
  } else {
    grid->addWidget(title_, 0, 0, 1, 2);
    grid->setVerticalSpacing(8);
    grid->addWidget(fields_[0], 1, 0);
    grid->addWidget(fields_[1], 1, 1);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
  }
}

}  // namespace quillet
