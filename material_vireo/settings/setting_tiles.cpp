/*
 * Builds the rows of a settings page and the sheets that open from them. The switch rows do not
 * decide their own value: a click is reported outwards and the switch goes back to the owner's
 * value until the owner passes a new one in. The choice row rebuilds its parts when its width
 * crosses a limit, moving the choice from the row's end to below the description. Sheets turn a
 * list of options into rows, report choices by position in that list and delete themselves on
 * closing.
 */
#include <material_vireo/settings/setting_tiles.h>

#include <material_vireo/dialogs/bottom_sheet.h>
#include <material_vireo/look/vireo_theme.h>
#include <material_vireo/widgets/exact_slider.h>

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

namespace quillet {

namespace {

// The chosen option as a row shows it: the title, which may shrink, then
// the icon, 8 apart.
QWidget* choiceDisplay(const QString& title, QWidget* icon) {
  // The widget is returned without a parent, so the caller has to place it.
  auto* display = new QWidget;
  auto* row = new QHBoxLayout(display);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  auto* label = new QLabel(title, display);
  label->setObjectName(QStringLiteral("settingsVireoChoice"));
  // Its text's width when there is room; less, cut, when there is not.
  label->setMinimumWidth(1);
  row->addWidget(label, 1);
  if (icon) {
    icon->setParent(display);
    row->addWidget(icon, 0, Qt::AlignVCenter);
  }
  // The width is stored for limitChoiceWidth to read: a label of 60 and an icon of 24 give 60 + 24
  // + 8 = 92. Without an icon the gap is left out too.
  display->setProperty("settingsVireoNaturalWidth",
                       label->sizeHint().width() + (icon ? icon->sizeHint().width() + 8 : 0));
  return display;
}

}  // namespace

void applySettingsVireoRowTexts(VireoListTile& row, const SettingsVireoRowTexts& texts) {
  row.setTitle(texts.title);
  row.setHelp(texts.help);
  row.setSubtitle(texts.description);
  row.setLeadingIcon(texts.icon);
}

SettingsVireoBoolTile::SettingsVireoBoolTile(const SettingsVireoRowTexts& texts, bool value, OnChanged onChanged,
                                             QWidget* parent)
    : VireoListTile(texts.title, parent), value_(value), onChanged_(std::move(onChanged)) {
  applySettingsVireoRowTexts(*this, texts);
  switch_ = new QCheckBox;
  switch_->setProperty("vireoSwitch", true);
  switch_->setChecked(value);
  setTrailing(switch_);
  // The switch shows the owner's value; the state asked for goes out.
  connect(switch_, &QCheckBox::clicked, this, [this](bool checked) {
    // The click has already flipped the box, so it is put back before the owner hears of it. The
    // owner may call refresh from within the callback, and that later value then stands.
    switch_->setChecked(value_);
    if (onChanged_) onChanged_(this, checked);
  });
  connect(this, &VireoListTile::tapped, this, [this] {
    // A tap on the row asks for the opposite of the owner's value, not of what the switch happens
    // to show.
    if (onChanged_) onChanged_(this, !value_);
  });
}

void SettingsVireoBoolTile::refresh(const SettingsVireoRowTexts& texts, bool value) {
  applySettingsVireoRowTexts(*this, texts);
  value_ = value;
  // setChecked does not emit clicked, so a refresh never calls onChanged_.
  switch_->setChecked(value);
}

SettingsVireoChoiceTile::SettingsVireoChoiceTile(const SettingsVireoRowTexts& texts, QWidget* parent)
    : VireoListTile(texts.title, parent) {
  refresh(texts, std::nullopt);
}

void SettingsVireoChoiceTile::refresh(const SettingsVireoRowTexts& texts, std::optional<SettingsVireoChoiceDisplay> choice) {
  setTitle(texts.title);
  setHelp(texts.help);
  setLeadingIcon(texts.icon);
  description_ = texts.description;
  // The tile owns the icon it was given, so the previous one is deleted here. A new choice must
  // therefore bring a different icon widget.
  delete choiceIcon_;
  choiceIcon_ = nullptr;
  choiceText_.reset();
  if (choice) {
    choiceText_ = choice->title;
    choiceIcon_ = choice->icon;
    if (choiceIcon_) choiceIcon_->setParent(this);
  }
  // Clearing the flag makes arrange rebuild even though the layout mode may be unchanged.
  arranged_ = false;
  arrange();
}

void SettingsVireoChoiceTile::resizeEvent(QResizeEvent* event) {
  VireoListTile::resizeEvent(event);
  // The row is rebuilt only when the width crosses the limit, but the choice's share changes with
  // every resize and is set again below.
  if (compact_ != (width() < compactBelow)) arrange();
  limitChoiceWidth();
}

void SettingsVireoChoiceTile::limitChoiceWidth() {
  // At the end of the row the choice takes at most 40 % of its width.
  if (compact_ || !trailing()) return;
  const int natural = trailing()->property("settingsVireoNaturalWidth").toInt();
  // In a row 500 wide the limit is 200: a choice of 92 keeps its 92, one of 260 is cut to 200.
  trailing()->setMaximumWidth(std::min(natural, int(width() * 0.4)));
  // Equal minimum and maximum fix the width, so the row's layout can neither squeeze nor stretch
  // it.
  trailing()->setMinimumWidth(trailing()->maximumWidth());
}

void SettingsVireoChoiceTile::arrange() {
  const bool compact = width() < compactBelow;
  // Rebuilding is skipped when the mode is the same and refresh has not asked for it.
  if (arranged_ && compact == compact_) return;
  arranged_ = true;
  compact_ = compact;
  // The display owns the icon while it is shown; keep it out of the old one.
  if (choiceIcon_) choiceIcon_->setParent(this);
  setTrailing(nullptr);
  setSubtitleWidget(nullptr);
  QWidget* display = choiceText_ ? choiceDisplay(*choiceText_, choiceIcon_) : nullptr;
  if (!compact) {
    setSubtitle(description_);
    setTrailing(display);
    limitChoiceWidth();
    return;
  }
  // Without a choice a narrow row looks like a wide one and needs no column.
  if (!display) {
    setSubtitle(description_);
    return;
  }
  auto* column = new QWidget;
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  if (description_) {
    auto* text = new QLabel(*description_, column);
    text->setWordWrap(true);
    // The description is a new label here, so it copies the look of the row's own subtitle.
    text->setFont(subtitleLabel()->font());
    text->setPalette(subtitleLabel()->palette());
    layout->addWidget(text);
  }
  display->setParent(column);
  layout->addWidget(display, 0, Qt::AlignLeft);
  setSubtitle(description_);
  setSubtitleWidget(column);
}

SettingsVireoAdvancedSwitchTile::SettingsVireoAdvancedSwitchTile(const QString& title, bool value, QWidget* parent)
    : VireoListTile(title, parent), value_(value) {
  auto* end = new QWidget;
  auto* row = new QHBoxLayout(end);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(12);
  label_ = new QLabel(end);
  // The label takes no room in the layout until setTrailingText shows it.
  label_->hide();
  auto* divider = new QFrame(end);
  divider->setFrameShape(QFrame::VLine);
  divider->setFixedHeight(32);
  switch_ = new QCheckBox(end);
  switch_->setProperty("vireoSwitch", true);
  switch_->setChecked(value);
  row->addWidget(label_);
  row->addWidget(divider);
  row->addWidget(switch_);
  setTrailing(end);
  // The switch reports the state asked for and shows the owner's value.
  connect(switch_, &QCheckBox::clicked, this, [this](bool checked) {
    switch_->setChecked(value_);
    Q_EMIT switched(checked);
  });
}

void SettingsVireoAdvancedSwitchTile::setValue(bool value) {
  value_ = value;
  // No `switched` signal follows, because it hangs on clicks and not on changes of state.
  switch_->setChecked(value);
}

void SettingsVireoAdvancedSwitchTile::setTrailingText(const std::optional<QString>& text) {
  label_->setText(text.value_or(QString()));
  label_->setVisible(text.has_value());
}

// The returned sheet deletes itself when closed, so a caller that keeps the pointer needs a guard.
BottomSheet* openSettingsVireoChoiceSheet(QWidget* context, const QString& title,
                                          std::vector<SettingsVireoSheetOption> options,
                                          std::function<void(QWidget* sheet, int index)> onChosen) {
  QList<QWidget*> rows;
  std::vector<VireoListTile*> tiles;
  for (SettingsVireoSheetOption& option : options) {
    auto* row = new VireoListTile(option.title);
    row->setSubtitle(option.description);
    row->setLeading(option.icon);
    row->setSelected(option.selected);
    rows.push_back(row);
    tiles.push_back(row);
  }
  auto* sheet = new BottomSheet(context->window(), title, rows);
  sheet->setAttribute(Qt::WA_DeleteOnClose);
  for (int i = 0; i < int(tiles.size()); ++i) {
    QObject::connect(tiles[i], &VireoListTile::tapped, sheet, [sheet, i, onChosen] {
      // The callback may close and delete the sheet, so it is accepted only if it still exists
      // afterwards.
      QPointer<BottomSheet> alive(sheet);
      if (onChosen) onChosen(sheet, i);
      if (alive) alive->accept();
    });
  }
  sheet->open();
  return sheet;
}

// Unlike the choice sheet this one stays open, and each tick is reported as it happens.
BottomSheet* openSettingsVireoMultiSelectSheet(QWidget* context, const QString& title,
                                               std::vector<SettingsVireoSheetOption> options,
                                               std::function<void(int index, bool ticked)> onToggled) {
  QList<QWidget*> rows;
  std::vector<std::pair<VireoListTile*, QCheckBox*>> tiles;
  for (SettingsVireoSheetOption& option : options) {
    auto* row = new VireoListTile(option.title);
    row->setSubtitle(option.description);
    row->setLeading(option.icon);
    auto* box = new QCheckBox;
    box->setChecked(option.selected);
    row->setTrailing(box);
    rows.push_back(row);
    tiles.emplace_back(row, box);
  }
  auto* sheet = new BottomSheet(context->window(), title, rows);
  sheet->setAttribute(Qt::WA_DeleteOnClose);
  for (int i = 0; i < int(tiles.size()); ++i) {
    QCheckBox* box = tiles[i].second;
    // The box keeps its new tick, as no owner's value is put back here.
    QObject::connect(box, &QCheckBox::clicked, sheet, [i, onToggled](bool ticked) {
      if (onToggled) onToggled(i, ticked);
    });
    // A tap on the row clicks the box, so both ways flip it and report through the one handler
    // above.
    QObject::connect(tiles[i].first, &VireoListTile::tapped, sheet, [box] { box->click(); });
  }
  sheet->open();
  return sheet;
}

SettingsVireoSliderTile::SettingsVireoSliderTile(const SettingsVireoRowTexts& texts, double value,
                                                 SettingsVireoSliderSpec spec, OnChanged onChanged, QWidget* parent)
    : QWidget(parent) {
  ExactSliderOptions options;
  options.header = texts.title;
  options.subtitle = texts.description.value_or(QString());
  if (!texts.icon.isNull()) {
    auto* icon = new QLabel;
    icon->setPixmap(texts.icon.pixmap(24, 24));
    options.leading = icon;
  }
  options.min = spec.min;
  options.max = spec.max;
  options.defaultValue = spec.defaultValue;
  options.fractionDigits = spec.fractionDigits;
  options.useDivisions = spec.useDivisions;
  options.fieldWidth = 80;
  options.clamp = true;
  options.contentPadding = QMargins(16, 4, 16, 4);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  if (texts.help) {
    // The title with its help button stands above the slider.
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(16, 4, 16, 0);
    row->setSpacing(4);
    auto* title = new QLabel(texts.title, header);
    title->setFont(VireoTheme::of(parent).font(TextStyle::bodyLarge));
    row->addWidget(title);
    row->addWidget(VireoListTile::helpButtonFor(texts.title, *texts.help, header));
    row->addStretch(1);
    layout->addWidget(header);
    // The header is cleared before the slider is built from these options; otherwise the title
    // would appear twice.
    options.header.clear();
  }
  slider_ = new ExactSlider(value, options, this);
  layout->addWidget(slider_);
  // The callback lives in this connection and not in a member, so it stays the same for the tile's
  // lifetime.
  connect(slider_, &ExactSlider::valueChanged, this, [this, onChanged](double v) {
    if (onChanged) onChanged(this, v);
  });
}

void SettingsVireoSliderTile::refresh(double value) {
  // An owner that passes back the value just reported causes no further setValue.
  if (slider_->value() != value) slider_->setValue(value);
}

}  // namespace quillet
