/*
 * Builds the rows that edit one span style and one paragraph style, and turns each edit into a
 * whole new style value for the owner. An edit runs from a control's signal through a lambda that
 * applies one with-setter to a copy of the style, then through report() to the owner's callback.
 * Nothing here stores the result: the screen changes when the owner calls setValue(), which for a
 * span style throws the rows away and builds them again. The paragraph editor nests the span
 * editor, folds its reports into its own value and passes new values back down.
 */
#include <application/dialogs/packs/styles/text_style_view.h>

#include <application/i18n/app_localizations.h>
#include <application/renderers/visualizer/enum_visualizers.h>
#include <application/renderers/visualizer/icon_font.h>
#include <application/widgets/color/color_field.h>
#include <material_vireo/l10n/vireo_localizations.h>
#include <material_vireo/look/vireo_theme.h>
#include <material_vireo/widgets/exact_slider.h>
#include <material_vireo/widgets/list_tile.h>

#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace quillet {

namespace {

using SpanStyle = DefinedSpanProperty;
// Pointers to the style's members let one row function serve every property of the same type. The
// getter yields a reference into the style it is called on, so that style must outlive the use.
template <class T>
using SpanGetter = const std::optional<T>& (SpanStyle::*)() const;
// A setter is const and returns a changed copy; passing std::nullopt unsets the property.
template <class T>
using SpanSetter = SpanStyle (SpanStyle::*)(std::optional<T>) const;

// The theme colour is read once, at the call. The span rows get it anew with each rebuild, while
// the alignment buttons keep the icons made in their constructor.
QIcon spanEditorIcon(const char* name, const QWidget* context) {
  return iconOf(iconGlyph(name), VireoTheme::of(context).scheme.onSurfaceVariant, 20, QStringLiteral("S"));
}

// The remove button at the start of a set row; none while it is unset.
QToolButton* spanRemoveButton(bool set, const QString& field, std::function<void()> clear, QWidget* parent) {
  // Callers pass the result on as the row's leading widget, null included.
  if (!set) return nullptr;
  auto* button = new QToolButton(parent);
  // The prefix keeps the button apart from its row, which carries the bare field name:
  // "remove.size" beside "size". TextStyleView::removeButton() relies on it.
  button->setObjectName(QStringLiteral("remove.") + field);
  button->setAutoRaise(true);
  button->setToolTip(AppLocalizations::of(parent).remove());
  button->setIcon(spanEditorIcon("style.remove", parent));
  QObject::connect(button, &QToolButton::clicked, parent, std::move(clear));
  return button;
}

// Filled by position, so the order matters: {6, 512, 1, 12} is a range of 6 to 512 in steps of 1,
// showing 12 while the property is unset. That default is only displayed; it enters the style once
// the user changes the slider.
struct SpanSliderSpec {
  double min, max, step, defaultValue;
};

}  // namespace

// --- three states ---

ThreeStateCheck::ThreeStateCheck(const QString& text, std::optional<bool> value,
                                 std::function<void(std::optional<bool>)> onChanged, QWidget* parent)
    : QCheckBox(text, parent), value_(value), onChanged_(std::move(onChanged)) {
  setTristate(true);
  // The mixed state stands for unset, which keeps it distinct from an explicit off.
  setCheckState(!value ? Qt::PartiallyChecked : *value ? Qt::Checked : Qt::Unchecked);
}

// The cycle is unset, off, on, unset, so three taps lead back to the start. Qt's own order for a
// tristate box differs, as it goes from unchecked to mixed.
std::optional<bool> ThreeStateCheck::next(std::optional<bool> value) {
  if (!value) return false;
  if (!*value) return true;
  return std::nullopt;
}

// Qt calls this on a click to advance the box. Since the check state and value_ both stay as they
// were, a tap whose report the owner ignores leaves the box unchanged, and the next tap reports
// the same value again.
void ThreeStateCheck::nextCheckState() {
  // The box shows what the owner hands back, not Qt's own cycle.
  if (onChanged_) onChanged_(next(value_));
}

// --- the span editor ---

TextStyleView::TextStyleView(DefinedSpanProperty value, std::function<void(const DefinedSpanProperty&)> onChanged,
                             QWidget* parent)
    : QWidget(parent), value_(std::move(value)), onChanged_(std::move(onChanged)) {
  setObjectName(QStringLiteral("textStyleView"));
  layout_ = new QVBoxLayout(this);
  layout_->setContentsMargins(0, 0, 0, 0);
  rebuild();
}

// Rebuilds even when the value is equal, so widget pointers obtained earlier from row(), check()
// and the like must be fetched again afterwards.
void TextStyleView::setValue(const DefinedSpanProperty& value) {
  value_ = value;
  rebuild();
}

// Shows or hides the existing panel without a rebuild. The flag lives in the view and not in the
// rows, so the section stays open when an edit replaces them.
void TextStyleView::setDecorationsExpanded(bool expanded) {
  decorationsExpanded_ = expanded;
  if (QWidget* panel = rows_ ? rows_->findChild<QWidget*>(QStringLiteral("decorationPanel")) : nullptr)
    panel->setVisible(expanded);
}

// Leaves value_ alone. Until the owner answers with setValue(), a further edit still starts from
// the old value: a size followed by a colour would report the colour without the new size.
void TextStyleView::report(const DefinedSpanProperty& value) {
  if (onChanged_) onChanged_(value);
}

namespace {

// Builds the rows of one span style: each row shows its property (or "Not
// set") and reports the style with that property changed.
class SpanRowBuilder {
 public:
  // The builder is a local of rebuild() and is gone before any control fires. Its lambdas
  // therefore capture copies of report_ and value_, never this.
  SpanRowBuilder(TextStyleView* view, QWidget* rows, SpanStyle value, std::function<void(const SpanStyle&)> report)
      : view_(view),
        rows_(rows),
        value_(std::move(value)),
        report_(std::move(report)),
        notSet_(AppLocalizations::of(view).notSet()) {}

  // Colour, background, size, spacing, weight and italic.
  void addCharacterRows(QVBoxLayout* column) {
    const AppLocalizations& l = AppLocalizations::of(view_);
    addColorRow(column, VireoLocalizations::of(view_).color(), "color", &SpanStyle::color, &SpanStyle::withColor);
    addColorRow(column, l.background(), "backgroundColor", &SpanStyle::backgroundColor,
                &SpanStyle::withBackgroundColor);
    addSliderRow(column, l.size(), "size", &SpanStyle::size, &SpanStyle::withSize, {6, 512, 1, 12});
    addSliderRow(column, l.spacing(), "letterSpacing", &SpanStyle::letterSpacing, &SpanStyle::withLetterSpacing,
                 {0, 20, 1, 0});
    QStringList weights;
    // The position in this list is the stored weight: 0 is 100, 3 is "normal" (400), 6 is "bold"
    // (700) and 8 is 900.
    for (int weight = 100; weight <= 900; weight += 100)
      weights.push_back(weight == 400 ? l.normal() : weight == 700 ? l.bold() : QString::number(weight));
    std::optional<int> weight;
    // A stored weight outside 0 to 8 has no entry and would index past the list, so the row then
    // shows as not set.
    if (value_.fontWeight() && *value_.fontWeight() >= 0 && *value_.fontWeight() <= 8)
      weight = int(*value_.fontWeight());
    addMenuRow(column, l.fontWeight(), "fontWeight", weights, weight,
               [report = report_, value = value_](std::optional<int> index) {
                 report(value.withFontWeight(index ? std::optional<std::int64_t>(*index) : std::nullopt));
               });
    addThreeStateRow(column, l.italic(), "italic", &SpanStyle::italic, &SpanStyle::withItalic);
  }

  // The decoration's header and, open or closed as the view keeps it, its
  // lines, style, colour and thickness.
  void addDecorationSection(QVBoxLayout* column) {
    const AppLocalizations& l = AppLocalizations::of(view_);
    const bool expanded = view_->decorationsExpanded();
    auto* header = new QToolButton(rows_);
    header->setObjectName(QStringLiteral("decoration"));
    header->setText(l.decoration());
    header->setCheckable(true);
    header->setChecked(expanded);
    header->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    header->setArrowType(expanded ? Qt::UpArrow : Qt::DownArrow);
    header->setAutoRaise(true);
    column->addWidget(header);
    auto* panel = new QWidget(rows_);
    panel->setObjectName(QStringLiteral("decorationPanel"));
    auto* decorations = new QVBoxLayout(panel);
    decorations->setContentsMargins(16, 0, 0, 0);
    decorations->setSpacing(0);
    addThreeStateRow(decorations, l.strikethrough(), "lineThrough", &SpanStyle::lineThrough,
                     &SpanStyle::withLineThrough);
    addThreeStateRow(decorations, l.underline(), "underline", &SpanStyle::underline, &SpanStyle::withUnderline);
    addThreeStateRow(decorations, l.overline(), "overline", &SpanStyle::overline, &SpanStyle::withOverline);
    // This order defines the menu's indexes, for instance 3 for dashed. The lambda below keeps its
    // own copy of the list, because this one ends with the method.
    const std::vector<TextDecorationStyle> styles{TextDecorationStyle::solid, TextDecorationStyle::double_,
                                                  TextDecorationStyle::dotted, TextDecorationStyle::dashed,
                                                  TextDecorationStyle::wavy};
    QStringList styleNames;
    std::optional<int> styleIndex;
    for (std::size_t i = 0; i < styles.size(); ++i) {
      styleNames.push_back(localizedName(styles[i], view_));
      if (value_.decorationStyle() == styles[i]) styleIndex = int(i);
    }
    addMenuRow(decorations, l.style(), "decorationStyle", styleNames, styleIndex,
               [report = report_, value = value_, styles](std::optional<int> index) {
                 report(value.withDecorationStyle(index ? std::optional(styles[std::size_t(*index)]) : std::nullopt));
               });
    addColorRow(decorations, VireoLocalizations::of(view_).color(), "decorationColor", &SpanStyle::decorationColor,
                &SpanStyle::withDecorationColor);
    addSliderRow(decorations, l.thickness(), "decorationThickness", &SpanStyle::decorationThickness,
                 &SpanStyle::withDecorationThickness, {0.1, 4, 0.1, 1});
    panel->setVisible(expanded);
    column->addWidget(panel);
    TextStyleView* view = view_;
    // Connected after setChecked() above, so building an open section doesn't count as a toggle.
    QObject::connect(header, &QToolButton::toggled, view, [view, header](bool open) {
      header->setArrowType(open ? Qt::UpArrow : Qt::DownArrow);
      view->setDecorationsExpanded(open);
    });
  }

 private:
  void addColorRow(QVBoxLayout* into, const QString& title, const char* field, SpanGetter<SRGBColor> get,
                   SpanSetter<SRGBColor> set) {
    const std::optional<SRGBColor>& current = (value_.*get)();
    QToolButton* remove = spanRemoveButton(
        current.has_value(), QString::fromLatin1(field),
        [report = report_, value = value_, set] { report((value.*set)(std::nullopt)); }, rows_);
    // An unset colour still needs a value to draw, hence SRGBColor(0) with the "Not set" subtitle;
    // it isn't written to the style unless the user picks it.
    auto* row = new ColorField(
        {.value = current.value_or(SRGBColor(0)),
         .custom = true,
         .title = title,
         .subtitle = current ? std::nullopt : std::optional<QString>(notSet_),
         .leading = remove,
         .onChanged = [report = report_, value = value_, set](SRGBColor color) { report((value.*set)(color)); }},
        rows_);
    row->setObjectName(QString::fromLatin1(field));
    into->addWidget(row);
  }

  void addSliderRow(QVBoxLayout* into, const QString& title, const char* field, SpanGetter<double> get,
                    SpanSetter<double> set, SpanSliderSpec spec) {
    const std::optional<double>& current = (value_.*get)();
    QToolButton* remove = spanRemoveButton(
        current.has_value(), QString::fromLatin1(field),
        [report = report_, value = value_, set] { report((value.*set)(std::nullopt)); }, rows_);
    auto* row = new ExactSlider(current.value_or(spec.defaultValue),
                                {.fractionDigits = 2,
                                 .header = title,
                                 .subtitle = current ? QString() : notSet_,
                                 .leading = remove,
                                 .min = spec.min,
                                 .max = spec.max,
                                 .defaultValue = spec.defaultValue,
                                 .step = spec.step},
                                rows_);
    row->setObjectName(QString::fromLatin1(field));
    // The style is reported on changeEnded, since the owner's answer replaces this very slider
    // with a new one.
    QObject::connect(row, &ExactSlider::changeEnded, view_,
                     [report = report_, value = value_, set](double number) { report((value.*set)(number)); });
    into->addWidget(row);
  }

  void addThreeStateRow(QVBoxLayout* into, const QString& title, const char* field, SpanGetter<bool> get,
                        SpanSetter<bool> set) {
    // No remove button here, as the third tap state already unsets the property.
    auto* row = new ThreeStateCheck(
        title, (value_.*get)(),
        [report = report_, value = value_, set](std::optional<bool> next) { report((value.*set)(next)); }, rows_);
    row->setObjectName(QString::fromLatin1(field));
    into->addWidget(row);
  }

  // A title and a menu whose last entry, "Not set", clears the property.
  void addMenuRow(QVBoxLayout* into, const QString& title, const char* field, const QStringList& labels,
                  std::optional<int> selected, std::function<void(std::optional<int>)> choose) {
    auto* row = new VireoListTile(title, rows_);
    row->setObjectName(QString::fromLatin1(field));
    row->setTappable(false);
    if (!selected) row->setSubtitle(notSet_);
    if (QToolButton* remove = spanRemoveButton(selected.has_value(), QString::fromLatin1(field),
                                              [choose] { choose(std::nullopt); }, row))
      row->setLeading(remove);
    auto* menu = new QComboBox(row);
    menu->setObjectName(QStringLiteral("menu"));
    // Each label carries its own index as item data: count() is evaluated before the item is
    // added, so the first gets 0.
    for (const QString& label : labels) menu->addItem(label, int(menu->count()));
    // Added without data, and that absence is what the handler below reads as "clear". With nine
    // weights it sits at index 9, which must never reach the caller as a weight.
    menu->addItem(notSet_);
    // An unset property selects no entry at all (-1), and the subtitle says so instead.
    menu->setCurrentIndex(selected ? *selected : -1);
    // activated comes only from the user's choice, unlike currentIndexChanged, which
    // setCurrentIndex() would also trigger.
    QObject::connect(menu, &QComboBox::activated, view_, [menu, choose](int index) {
      const QVariant chosen = menu->itemData(index);
      choose(chosen.isValid() ? std::optional<int>(chosen.toInt()) : std::nullopt);
    });
    row->setTrailing(menu);
    into->addWidget(row);
  }

  TextStyleView* view_;
  QWidget* rows_;
  SpanStyle value_;
  std::function<void(const SpanStyle&)> report_;
  QString notSet_;
};

}  // namespace

// The old rows are hidden at once but live until the event loop runs again, so for a moment both
// sets are children of the view. The lookups below search rows_ and not the view, and so find only
// the new set.
void TextStyleView::rebuild() {
  if (rows_) {
    rows_->hide();
    // Later: the row that reported may be inside its own signal.
    rows_->deleteLater();
  }
  rows_ = new QWidget(this);
  auto* column = new QVBoxLayout(rows_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  SpanRowBuilder builder(this, rows_, value_, [this](const SpanStyle& next) { report(next); });
  builder.addCharacterRows(column);
  builder.addDecorationSection(column);
  layout_->addWidget(rows_);
}

// findChild() searches all depths, which is how rows inside the decoration panel are found too,
// even while it is closed. An unknown name gives null.
QWidget* TextStyleView::row(const char* field) const {
  return rows_ ? rows_->findChild<QWidget*>(QString::fromLatin1(field)) : nullptr;
}

QToolButton* TextStyleView::removeButton(const char* field) const {
  return rows_ ? rows_->findChild<QToolButton*>(QStringLiteral("remove.") + QString::fromLatin1(field)) : nullptr;
}

// Both menus are named "menu", so the search has to start from the property's own row.
QComboBox* TextStyleView::fontWeightMenu() const {
  QWidget* shown = row("fontWeight");
  return shown ? shown->findChild<QComboBox*>(QStringLiteral("menu")) : nullptr;
}

QComboBox* TextStyleView::decorationStyleMenu() const {
  QWidget* shown = row("decorationStyle");
  return shown ? shown->findChild<QComboBox*>(QStringLiteral("menu")) : nullptr;
}

// Matches the type as well as the name: "underline" gives its check box, "size" gives null.
ThreeStateCheck* TextStyleView::check(const char* field) const {
  return rows_ ? rows_->findChild<ThreeStateCheck*>(QString::fromLatin1(field)) : nullptr;
}

// --- the paragraph editor ---

ParagraphStyleView::ParagraphStyleView(DefinedParagraphProperty value,
                                       std::function<void(const DefinedParagraphProperty&)> onChanged, QWidget* parent)
    : QWidget(parent), value_(std::move(value)), onChanged_(std::move(onChanged)) {
  setObjectName(QStringLiteral("paragraphStyleView"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 16, 0, 0);
  column->setSpacing(16);
  auto* row = new QHBoxLayout;
  const AppLocalizations& l = AppLocalizations::of(parent);
  // The position here is the index used by alignments_, by the object names "alignment0" to
  // "alignment3" and by alignmentButton(). showAlignment() repeats the same order, and the two
  // must change together.
  const std::tuple<HorizontalAlignment, const char*, QString> buttons[] = {
      {HorizontalAlignment::left, "style.alignLeft", l.left()},
      {HorizontalAlignment::center, "style.alignCenter", l.center()},
      {HorizontalAlignment::right, "style.alignRight", l.right()},
      {HorizontalAlignment::justify, "style.justify", l.justify()}};
  for (int i = 0; i < 4; ++i) {
    const auto& [alignment, icon, tooltip] = buttons[i];
    auto* button = new QToolButton(this);
    button->setObjectName(QStringLiteral("alignment%1").arg(i));
    button->setCheckable(true);
    button->setAutoRaise(true);
    button->setIcon(spanEditorIcon(icon, this));
    button->setToolTip(tooltip);
    // A click has already flipped the checkable button, so showAlignment() first puts the marks
    // back to the current value. The new mark appears when the owner calls setValue(); clicking
    // the chosen alignment again leaves it marked.
    connect(button, &QToolButton::clicked, this, [this, chosen = alignment] {
      showAlignment();
      if (onChanged_) onChanged_(value_.withAlignment(chosen));
    });
    alignments_[i] = button;
    row->addWidget(button);
  }
  row->addStretch(1);
  column->addLayout(row);
  span_ = new TextStyleView(
      value_.span(),
      [this](const DefinedSpanProperty& span) {
        // The reported span is placed into the current paragraph value, so the alignment goes
        // along unchanged.
        if (onChanged_) onChanged_(value_.withSpan(span));
      },
      this);
  column->addWidget(span_);
  // Has to come after the loop, as it uses all four button pointers.
  showAlignment();
}

// Passing the span down rebuilds its rows, possibly while one of them is still inside its signal;
// the deferred deletion in TextStyleView::rebuild() allows for that.
void ParagraphStyleView::setValue(const DefinedParagraphProperty& value) {
  value_ = value;
  span_->setValue(value_.span());
  showAlignment();
}

void ParagraphStyleView::showAlignment() {
  const HorizontalAlignment order[] = {HorizontalAlignment::left, HorizontalAlignment::center,
                                       HorizontalAlignment::right, HorizontalAlignment::justify};
  // setChecked() doesn't emit clicked, so showing a value never reports one back to the owner.
  for (int i = 0; i < 4; ++i) alignments_[i]->setChecked(value_.alignment() == order[i]);
}

QToolButton* ParagraphStyleView::alignmentButton(int index) const {
  return index >= 0 && index < 4 ? alignments_[index] : nullptr;
}

}  // namespace quillet
