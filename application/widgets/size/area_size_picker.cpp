/*
 * Keeps two text fields, a preset box and the last accepted size in step. User edits enter through
 * fieldChanged, applyPreset or swapSides, which store the size and pass it to the owner's
 * callback; setAreaSize is the way back and calls no callback. All four raise writing_ while they
 * write, because QLineEdit emits textChanged for setText too and the handler would take the
 * program's own text for typing. The ratio input follows the same scheme with one field and
 * ratio_.
 */
#include <application/widgets/size/area_size_picker.h>

#include <application/helpers/number_input.h>
#include <application/i18n/app_localizations.h>
#include <application/widgets/size/aspect_ratio_text.h>
#include <material_vireo/widgets/kit_icons.h>

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

namespace quillet {

namespace {

// A labelled number field; the keyboard hint asks for decimals, nothing
// stops other characters (they are refused when read).
QLineEdit* areaSizeField(const QString& label, const QString& text, QWidget* parent, QBoxLayout* row) {
  auto* column = new QVBoxLayout();
  column->setSpacing(2);
  auto* caption = new QLabel(label, parent);
  caption->setTextFormat(Qt::PlainText);
  auto* field = new QLineEdit(text, parent);
  field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  field->setAccessibleName(label);
  caption->setBuddy(field);
  column->addWidget(caption);
  column->addWidget(field);
  row->addLayout(column, 1);
  return field;
}

QIcon swapIcon(QColor color) {
  return KitIcons::drawn(
      [](QPainter& p, QColor) {
        p.drawLine(QPointF(4, 8), QPointF(20, 8));
        p.drawLine(QPointF(16, 4), QPointF(20, 8));
        p.drawLine(QPointF(16, 12), QPointF(20, 8));
        p.drawLine(QPointF(4, 16), QPointF(20, 16));
        p.drawLine(QPointF(8, 12), QPointF(4, 16));
        p.drawLine(QPointF(8, 20), QPointF(4, 16));
      },
      color);
}

}  // namespace

AreaSizePicker::AreaSizePicker(QSizeF size, ChangeCallback onChanged, bool allowZero, QWidget* parent)
    : QWidget(parent), onChanged_(std::move(onChanged)), allowZero_(allowZero), size_(size) {
  const AppLocalizations& l = AppLocalizations::of(parent ? parent : this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  auto* presetsLabel = new QLabel(l.presets(), this);
  presetsLabel->setTextFormat(Qt::PlainText);
  presets_ = new QComboBox(this);
  presets_->setObjectName(QStringLiteral("presets"));
  presets_->setAccessibleName(l.presets());
  // Shown while the size matches no preset.
  presets_->setPlaceholderText(l.custom());
  presetsLabel->setBuddy(presets_);
  // An item's index equals its preset's number, since the list runs from 0 upward; showSelected
  // relies on that.
  for (AreaSizePreset preset : allAreaSizePresets()) presets_->addItem(areaSizePresetEntry(preset), int(preset));
  column->addWidget(presetsLabel);
  column->addWidget(presets_);
  auto* divider = new QFrame(this);
  divider->setFrameShape(QFrame::HLine);
  column->addWidget(divider);

  auto* row = new QHBoxLayout();
  width_ = areaSizeField(l.width(), areaSizeNumberText(size.width()), this, row);
  width_->setObjectName(QStringLiteral("width"));
  swap_ = new QToolButton(this);
  swap_->setObjectName(QStringLiteral("swap"));
  swap_->setToolTip(l.swap());
  swap_->setAccessibleName(l.swap());
  swap_->setIcon(swapIcon(palette().color(QPalette::ButtonText)));
  swap_->setProperty("vireoVariant", QStringLiteral("filledTonal"));
  row->addWidget(swap_, 0, Qt::AlignBottom);
  height_ = areaSizeField(l.height(), areaSizeNumberText(size.height()), this, row);
  height_->setObjectName(QStringLiteral("height"));
  column->addLayout(row);

  showSelected(areaSizePresetFor(size.width(), size.height()));
  // Connected after the first texts and selection are in place, so building the picker reports
  // nothing. The box emits activated only for a user's choice, so setCurrentIndex in showSelected
  // never leads back here.
  connect(presets_, &QComboBox::activated, this,
          [this](int index) { applyPreset(AreaSizePreset(presets_->itemData(index).toInt())); });
  connect(width_, &QLineEdit::textChanged, this, &AreaSizePicker::fieldChanged);
  connect(height_, &QLineEdit::textChanged, this, &AreaSizePicker::fieldChanged);
  connect(swap_, &QToolButton::clicked, this, &AreaSizePicker::swapSides);
}

// Tells only whether both texts read as numbers; callers still check the signs with
// isAcceptedAreaSize.
std::optional<QSizeF> AreaSizePicker::typedSize() const {
  const auto w = parseDoubleInput(width_->text()), h = parseDoubleInput(height_->text());
  if (!w || !h) return std::nullopt;
  return QSizeF(*w, *h);
}

void AreaSizePicker::showSelected(std::optional<AreaSizePreset> preset) {
  selected_ = preset;
  // Puts back the earlier flag instead of clearing it: applyPreset calls this before its setText
  // calls, which would otherwise reach fieldChanged unguarded.
  const bool wasWriting = std::exchange(writing_, true);
  presets_->setCurrentIndex(preset ? int(*preset) : -1);
  writing_ = wasWriting;
}

void AreaSizePicker::fieldChanged() {
  if (writing_) return;
  const auto size = typedSize();
  // A refused text returns before anything changes, so size_, the shown preset and the owner stay
  // at the last accepted size.
  if (!size || !isAcceptedAreaSize(size->width(), size->height(), allowZero_)) return;
  writing_ = true;
  showSelected(areaSizePresetFor(size->width(), size->height()));
  // Stored before the callback: an owner answering with setAreaSize of this size then meets the
  // early return there.
  size_ = *size;
  if (onChanged_) onChanged_(*size);
  writing_ = false;
}

void AreaSizePicker::applyPreset(AreaSizePreset preset) {
  // Without the flag the first setText would report a mixed pair: going from 100×100 to Letter,
  // 816×100.
  writing_ = true;
  const QSizeF size = areaSizePresetSize(preset);
  showSelected(preset);
  width_->setText(areaSizeNumberText(size.width()));
  height_->setText(areaSizeNumberText(size.height()));
  size_ = size;
  if (onChanged_) onChanged_(size);
  writing_ = false;
}

void AreaSizePicker::swapSides() {
  writing_ = true;
  // Fields that still show the size swap it exactly, not as rounded for reading.
  const bool showsSize = width_->text() == areaSizeNumberText(size_.width()) &&
                         height_->text() == areaSizeNumberText(size_.height());
  const QString width = width_->text();
  width_->setText(height_->text());
  height_->setText(width);
  std::optional<QSizeF> size = typedSize();
  // For A4 this gives 1122.5196850393702×793.7007874015749, where the texts give 1122.52×793.7; a
  // second swap therefore finds A4 again.
  if (showsSize) size = size_.transposed();
  // A pair typed earlier may break the rule (a negative side): the swap
  // shows it but never hands it to the area.
  if (size && isAcceptedAreaSize(size->width(), size->height(), allowZero_)) {
    showSelected(areaSizePresetFor(size->width(), size->height()));
    size_ = *size;
    if (onChanged_) onChanged_(*size);
  }
  writing_ = false;
}

void AreaSizePicker::setAreaSize(QSizeF size) {
  if (size == size_) return;
  size_ = size;
  writing_ = true;
  // Text that does not read gives an empty optional, which differs from every number, so it is
  // replaced; "1,5" stays for a width of 1.5.
  if (parseDoubleInput(width_->text()) != size.width()) width_->setText(areaSizeNumberText(size.width()));
  if (parseDoubleInput(height_->text()) != size.height()) height_->setText(areaSizeNumberText(size.height()));
  showSelected(areaSizePresetFor(size.width(), size.height()));
  writing_ = false;
}

AspectRatioInput::AspectRatioInput(double ratio, std::function<void(double)> onChanged, QWidget* parent)
    : QWidget(parent), onChanged_(std::move(onChanged)), ratio_(ratio) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  field_ = new QLineEdit(aspectRatioText(ratio), this);
  field_->setObjectName(QStringLiteral("aspectRatio"));
  field_->setAlignment(Qt::AlignCenter);
  field_->setPlaceholderText(AppLocalizations::of(parent ? parent : this).aspectRatioHint());
  layout->addWidget(field_);
  connect(field_, &QLineEdit::textChanged, this, [this](const QString& text) {
    if (writing_) return;
    const auto typed = readAspectRatio(text);
    // Text such as "a:b" reads as no ratio and leaves ratio_ and the owner as they were.
    if (!typed) return;
    writing_ = true;
    ratio_ = *typed;
    if (onChanged_) onChanged_(*typed);
    writing_ = false;
  });
}

void AspectRatioInput::setRatio(double ratio) {
  if (ratio == ratio_) return;
  ratio_ = ratio;
  writing_ = true;
  // The field's text goes in so that a close one survives: with "1.5" typed, an owner's 1.5004
  // keeps it, where a call without it would give "3:2".
  const QString text = aspectRatioText(ratio, field_->text());
  // setText would move the cursor to the end and drop the undo history, so equal text is left
  // alone.
  if (text != field_->text()) field_->setText(text);
  writing_ = false;
}

}  // namespace quillet
