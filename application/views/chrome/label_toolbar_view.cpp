/*
 * Builds the formatting bar of a label as one scrolling row, made anew from the current
 * LabelContext each time that value changes. The controls keep no formatting of their own: each
 * handler holds a copy of the context the row was built from, has LabelFormattingOperations
 * compute the next one and passes it to send(). From there it goes to the toolbar's onChanged, and
 * a changed value comes back through takeToolbar(), which rebuilds the row. Alongside this runs
 * the care for the keyboard: buttons refuse focus, while fields and the font menu borrow it, and
 * keyboardOwner_ remembers the widget to give it back to.
 */
#include <application/views/chrome/label_toolbar_view.h>

#include <application/i18n/app_localizations.h>
#include <application/models/document_defaults.h>
#include <application/renderers/visualizer/icon_font.h>
#include <application/renderers/visualizer/tool_visualizer.h>
#include <application/views/chrome/font_style_field.h>
#include <application/dialogs/packs/color_palette_picker_dialog.h>
#include <application/views/packs/select_pack_asset_dialog.h>
#include <quillet_api/helpers/pack_items.h>
#include <material_vireo/dialogs/color_picker.h>
#include <material_vireo/look/vireo_theme.h>
#include <vireo_core/color/color_helper.h>

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QToolButton>

namespace quillet {

namespace Ops = LabelFormattingOperations;

namespace {

// Tries rising precision until the text parses back to exactly the same double. 1.5 fails with one
// digit and passes with two, giving "1.5"; 12 passes with two as "12" and then gets ".0", giving
// "12.0".
QString shortestNumber(double value) {
  QString text = QString::number(value, 'g', 17);
  // The shortest form that reads back, with a digit after the point.
  for (int precision = 1; precision <= 17; ++precision) {
    const QString candidate = QString::number(value, 'g', precision);
    // Exact equality is meant here: 17 significant digits identify every finite double, so the
    // loop ends with a match for those. NaN equals nothing and keeps the text made before the
    // loop.
    if (candidate.toDouble() == value) {
      text = candidate;
      break;
    }
  }
  // Exponent forms, "nan" and "inf" contain one of these letters and are left as they are, since
  // ".0" after them would not be a number.
  if (!text.contains(u'.') && !text.contains(u'e') && !text.contains(u'n') && !text.contains(u'i'))
    text += QStringLiteral(".0");
  return text;
}

// The style menu: a changed style (not a named one) shows a mark where the
// drop-down arrow would be.
class StyleMenu : public QComboBox {
 public:
  StyleMenu(bool modified, QWidget* parent) : QComboBox(parent), modified_(modified) {}
  bool isModified() const { return modified_; }

 protected:
  // An unmodified style is left wholly to the base class. Otherwise the parts are drawn by hand,
  // with the arrow's rectangle still asked of the style so that the mark lands where the arrow
  // would have been.
  void paintEvent(QPaintEvent* event) override {
    if (!modified_) {
      QComboBox::paintEvent(event);
      return;
    }
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    const QRect arrow = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, this);
    // Taking the arrow out of the sub-controls must come before drawComplexControl, or the style
    // would paint it beneath the mark.
    option.subControls &= ~QStyle::SC_ComboBoxArrow;
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
    painter.setPen(palette().color(QPalette::Highlight));
    painter.drawText(arrow, Qt::AlignCenter, QStringLiteral("\u270E"));
  }

 private:
  bool modified_;
};

// One markdown button: marker is the text handed to the formatting operation, label the tooltip,
// glyph the face of the button.
struct Marker {
  QString marker;
  QString label;
  QString glyph;
};

// Markers that act on a whole line. The loop repeats '#' n times, so n = 3 gives "###" with the
// face "H3".
std::vector<Marker> lineMarkers(const AppLocalizations& texts) {
  std::vector<Marker> markers;
  for (int n = 1; n <= 6; ++n)
    markers.push_back({QString(n, u'#'), texts.headline(n), QStringLiteral("H") + QString::number(n)});
  markers.push_back({QStringLiteral(">"), texts.quote(), QStringLiteral("\u275D")});
  markers.push_back({QStringLiteral("```"), texts.code(), QStringLiteral("{ }")});
  return markers;
}

// Markers for the selection. The word for code appears here and among the line markers too, so
// labels alone do not tell the buttons apart; addMarkdownGroup() names them by marker.
std::vector<Marker> inlineMarkers(const AppLocalizations& texts) {
  return {{QStringLiteral("**"), texts.bold(), QStringLiteral("B")},
          {QStringLiteral("*"), texts.italic(), QStringLiteral("I")},
          {QStringLiteral("~~"), texts.strikethrough(), QStringLiteral("S")},
          {QStringLiteral("`"), texts.code(), QStringLiteral("</>")},
          {QStringLiteral("$"), texts.math(), QStringLiteral("\u2211")}};
}

}  // namespace

LabelToolbarView::LabelToolbarView(std::shared_ptr<const LabelToolbar> toolbar, OptionBarContext context,
                                   QWidget* parent)
    : OptionBarWidget(parent), toolbar_(std::move(toolbar)), context_(context) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  scroll_ = new QScrollArea(this);
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // A press on a control that takes no focus gives it to the nearest
  // ancestor that does: none here may, so the label keeps the keyboard.
  scroll_->setFocusPolicy(Qt::NoFocus);
  layout->addWidget(scroll_);
  // A field or menu of the bar takes the keyboard from the label; where it
  // came from is where it goes back.
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
    // Only a move from outside the bar to inside it, within the same window, is recorded. Going
    // from one field of the bar to another keeps the earlier owner, so the keyboard never
    // "returns" to a control of the bar itself.
    if (now && old && isAncestorOf(now) && !isAncestorOf(old) && old->window() == window()) keyboardOwner_ = old;
  });
  // Comes last because rebuild() puts its row into scroll_.
  rebuild();
}

// The picker is deleted in the destructor's body, while the bar's members still exist, rather than
// later as a child of the widget. With no picker open this deletes null, which does nothing.
LabelToolbarView::~LabelToolbarView() { delete picker_.data(); }

// Returns false and leaves the bar untouched when the toolbar is null or not a LabelToolbar. An
// equal value keeps the controls, and with them half-typed text and the scroll position.
bool LabelToolbarView::takeToolbar(const HandlerToolbarPtr& toolbar) {
  auto bar = std::dynamic_pointer_cast<const LabelToolbar>(toolbar);
  if (!bar) return false;
  // Must be compared before the move below, which replaces the old toolbar. The new one is taken
  // even when the values are equal, because send() reads onChanged from toolbar_ at the time of
  // the click.
  const bool changed = !(bar->value == toolbar_->value);
  toolbar_ = std::move(bar);
  if (changed) {
    rebuild();
    scroll_->horizontalScrollBar()->setValue(0);
  }
  return true;
}

// The row's own width, so a layout can give the bar what its controls need; 400 stands in only
// while there is no row.
QSize LabelToolbarView::sizeHint() const { return QSize(row_ ? row_->sizeHint().width() : 400, 56); }

// The way out for every change made in the bar. It settles who should have the keyboard, reports
// the new context, then restores the focus, once at once and once from the event loop.
void LabelToolbarView::send(const LabelContext& next) const {
  // The label keeps the keyboard, or gets it back from the bar's field or
  // menu: the rebuilt bar must not take it.
  QPointer<QWidget> focus = QApplication::focusWidget();
  // When the focus is in the bar's own field or menu, the target becomes the widget that had it
  // before; a focus elsewhere is simply kept.
  if (focus && isAncestorOf(focus)) focus = keyboardOwner_;
  // The callback may replace this bar; nothing of it is used after.
  if (const auto bar = toolbar_; bar->onChanged) bar->onChanged(next);
  // Null when nothing had the focus, or when the callback destroyed that widget: the guarded
  // pointer clears itself.
  if (!focus) return;
  if (QApplication::focusWidget() != focus) focus->setFocus(Qt::OtherFocusReason);
  // The old controls go once the event loop runs again; the focus is checked then too.
  QTimer::singleShot(0, focus.data(), [focus] {
    // The timer is tied to the focus widget and captures no bar, so it works after this bar is
    // gone and is dropped if the widget goes first.
    if (focus && QApplication::focusWidget() != focus) focus->setFocus(Qt::OtherFocusReason);
  });
}

// Does nothing unless the focus is inside the bar, so it cannot pull the keyboard away from a
// widget elsewhere.
void LabelToolbarView::returnKeyboard() const {
  QWidget* focus = QApplication::focusWidget();
  if (keyboardOwner_ && focus && isAncestorOf(focus)) keyboardOwner_->setFocus(Qt::OtherFocusReason);
}

bool LabelToolbarView::eventFilter(QObject* watched, QEvent* event) {
  // Escape in a field leaves it as the label has it and goes back to the label.
  if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
    if (auto* field = qobject_cast<QLineEdit*>(watched)) {
      // "shown" holds the text addField() started with. Setting the text submits nothing, since
      // only Return does; the event is then consumed so that Escape has no further effect.
      field->setText(field->property("shown").toString());
      returnKeyboard();
      return true;
    }
  }
  return OptionBarWidget::eventFilter(watched, event);
}

// Parents the button to row_, so rebuild() must have set the new row first. The tooltip doubles as
// the object name by which control() finds the button.
QToolButton* LabelToolbarView::addButton(QHBoxLayout* row, const QString& text, const QString& tooltip, bool checkable,
                                         bool checked, std::function<void()> action) {
  auto* button = new QToolButton(row_);
  button->setText(text);
  button->setToolTip(tooltip);
  button->setAccessibleName(tooltip);
  button->setObjectName(tooltip);
  // Checkable has to be set first: a button that is not checkable ignores setChecked.
  button->setCheckable(checkable);
  button->setChecked(checked);
  button->setAutoRaise(true);
  button->setMinimumSize(36, 36);
  // The canvas keeps the keyboard: the label stays open while formatting.
  button->setFocusPolicy(Qt::NoFocus);
  // clicked comes from the user's press and not from setChecked, so showing a state while building
  // never sends a change.
  connect(button, &QToolButton::clicked, this, [action = std::move(action)] { action(); });
  row->addWidget(button);
  return button;
}

// The text goes to submit unparsed, and only on Return; leaving the field by other means sends
// nothing. The input hint merely suggests a keyboard layout and rejects no characters.
QLineEdit* LabelToolbarView::addField(QHBoxLayout* row, const QString& label, const QString& text,
                                      std::function<void(const QString&)> submit) {
  auto* field = new QLineEdit(text, row_);
  field->setPlaceholderText(label);
  field->setToolTip(label);
  field->setObjectName(label);
  field->setFixedWidth(100);
  field->setAlignment(Qt::AlignCenter);
  field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  field->setProperty("shown", text);
  field->installEventFilter(this);
  connect(field, &QLineEdit::returnPressed, this, [field, submit = std::move(submit)] { submit(field->text()); });
  row->addWidget(field);
  return field;
}

// Searches the current row at any depth. Names are mostly translated labels, so they follow the
// language; a pointer obtained here is good only until the next rebuild.
QWidget* LabelToolbarView::control(const QString& name) const {
  return row_ ? row_->findChild<QWidget*>(name) : nullptr;
}

// Makes a complete new row and only then swaps it in. The handlers copy the context and
// formatting, so they do not depend on these locals after the method returns.
void LabelToolbarView::rebuild() {
  // Also kept as a member because chooseColor() needs the shown colour long after the row was
  // built.
  shown_ = LabelFormatting::of(toolbar_->value);
  const LabelContext context = toolbar_->value;
  const LabelFormatting shown = shown_;
  // Set before the groups are added, as addButton() and addField() use it as parent. It has no
  // parent itself until the scroll area takes it.
  row_ = new QWidget;
  auto* row = new QHBoxLayout(row_);
  row->setContentsMargins(4, 0, 4, 0);
  // The stretches share spare width equally: they centre the row and hold the groups apart, and
  // shrink to nothing when the bar must scroll.
  row->addStretch();
  addEveryLabelGroup(row, context, shown);
  if (context.asText()) {
    addTextStyleGroup(row, context, shown);
    row->addStretch();
    addCharacterGroup(row, context, shown);
  } else {
    row->addStretch();
    addMarkdownGroup(row, context, shown);
  }
  row->addStretch();
  // The old row may be the sender of the click that rebuilt the bar.
  if (QWidget* old = scroll_->takeWidget()) old->deleteLater();
  // setWidget deletes a widget it already holds at once, which is why the old row is taken out
  // above and deleted later.
  scroll_->setWidget(row_);
}

// Group 1: every label's style sheet, zoom dependence, mode and scale.
void LabelToolbarView::addEveryLabelGroup(QHBoxLayout* row, const LabelContext& context, const LabelFormatting& shown) {
  const AppLocalizations& texts = AppLocalizations::of(this);
  QToolButton* sheet = addButton(row, QStringLiteral("\u25A4"), texts.selectAsset(), false, false,
                                 [this] { chooseStyleSheet(); });
  // Style sheets are picked from packs, which need the file system. The button stays visible but
  // disabled, with the reason in its tooltip.
  if (!context_.fileSystem) {
    sheet->setEnabled(false);
    sheet->setToolTip(texts.selectAsset() + QStringLiteral(" \u2014 ") + texts.noPacks());
  }
  addButton(row, QStringLiteral("\u2316"), texts.zoomDependent(), true, context.tool().zoomDependent(),
            [this, context] { send(Ops::toggleZoomDependent(context)); });
  // The label tool's own icon of each mode, on the button for the mode in force.
  const QColor tint = VireoTheme::of(this).scheme.onSurface;
  // Makes a throwaway label tool in the given mode, so the icon and its fallback letter come from
  // the same source as the tool's own.
  auto modeIcon = [tint](LabelMode m) {
    const Tool tool(LabelTool().withMode(m));
    return iconOf(toolIcon(tool), tint, 24, toolFallbackLetter(tool));
  };
  // The action is empty because pressing the button opens the menu set below, and its entries do
  // the sending.
  QToolButton* mode = addButton(row, context.asText() ? QStringLiteral("T") : QStringLiteral("M\u2193"),
                                texts.chooseLabelMode(), false, false, [] {});
  mode->setIcon(modeIcon(context.asText() ? LabelMode::text : LabelMode::markdown));
  mode->setIconSize(QSize(24, 24));
  auto* modes = new QMenu(mode);
  modes->addAction(modeIcon(LabelMode::markdown), texts.markdown(), this,
                   [this, context] { send(Ops::changeLabelMode(context, LabelMode::markdown)); });
  modes->addAction(modeIcon(LabelMode::text), texts.text(), this,
                   [this, context] { send(Ops::changeLabelMode(context, LabelMode::text)); });
  mode->setMenu(modes);
  mode->setPopupMode(QToolButton::InstantPopup);
  addField(row, texts.scale(), shortestNumber(shown.scaleShown),
           [this, context](const QString& text) { send(Ops::setLabelScale(context, text)); });
}

// Rich text's paragraph scope, named styles, clearing and formulas.
void LabelToolbarView::addTextStyleGroup(QHBoxLayout* row, const LabelContext& context, const LabelFormatting& shown) {
  const AppLocalizations& texts = AppLocalizations::of(this);
  QToolButton* paragraph = addButton(row, QStringLiteral("\u00B6"), texts.paragraph(), true, shown.paragraphScope,
                                     [this, context] { send(Ops::toggleForceParagraph(context)); });
  // Without an element there is no paragraph to widen the scope to.
  paragraph->setEnabled(context.hasElement());
  auto* style = new StyleMenu(shown.modified, row_);
  style->setObjectName(texts.style());
  style->setToolTip(texts.style());
  style->setFocusPolicy(Qt::NoFocus);
  const bool paragraphScope = shown.paragraphScope;
  // Scope decides both the names listed and the operation run on a choice; the handler keeps the
  // scope it was built with so the two agree.
  const QStringList names = paragraphScope ? shown.paragraphStyleNames : shown.spanStyleNames;
  const std::map<QString, QString> builtIn =
      paragraphScope ? DocumentDefaults::getParagraphTranslations(texts) : DocumentDefaults::getSpanTranslations(texts);
  for (const QString& name : names) {
    // The visible text may be translated, while the item data keeps the real style name. The
    // handler below reads the data, so translations never reach the document.
    style->addItem(DocumentDefaults::translate(name, builtIn), name);
    if (builtIn.contains(name))
      style->setItemData(style->count() - 1, palette().color(QPalette::Highlight), Qt::ForegroundRole);
  }
  // Outside paragraph scope, a style name missing from the list gives index -1, and the menu then
  // shows no entry as current.
  style->setCurrentIndex(paragraphScope ? style->findData(QString()) : style->findData(shown.currentSpanStyleName));
  // activated fires only on a user's choice, so setting the index above sends nothing.
  connect(style, &QComboBox::activated, this, [this, context, style, paragraphScope](int index) {
    const QString name = style->itemData(index).toString();
    send(paragraphScope ? Ops::applyNamedParagraphStyle(context, name) : Ops::applyNamedSpanStyle(context, name));
  });
  row->addWidget(style);
  addButton(row, QStringLiteral("\u2205"), texts.clearStyle(), true, shown.alreadyClear,
            [this, context] { send(Ops::clearLabelStyle(context)); });
  addButton(row, QStringLiteral("\u2211"), texts.math(), true, shown.mathSelection,
            [this, context] { send(Ops::toggleMath(context)); });
}

// Group 2 of rich text: alignment, font, size, colour, then weight and the
// other emphases.
void LabelToolbarView::addCharacterGroup(QHBoxLayout* row, const LabelContext& context, const LabelFormatting& shown) {
  const AppLocalizations& texts = AppLocalizations::of(this);
  const std::pair<HorizontalAlignment, QString> alignments[] = {{HorizontalAlignment::left, texts.left()},
                                                                {HorizontalAlignment::center, texts.center()},
                                                                {HorizontalAlignment::right, texts.right()},
                                                                {HorizontalAlignment::justify, texts.justify()}};
  // Matched to the alignments by position: both arrays must keep the same order and length.
  const QString glyphs[] = {QStringLiteral("\u2b70"), QStringLiteral("\u2261"), QStringLiteral("\u2b72"),
                            QStringLiteral("\u2630")};
  int i = 0;
  for (const auto& [alignment, name] : alignments) {
    // The alignment is copied under its own name because C++ before C++20 does not let a lambda
    // capture a structured binding directly.
    addButton(row, glyphs[i++], name, true, shown.paragraphShown.alignment() == alignment,
              [this, context, alignment = alignment] { send(Ops::setParagraphAlignment(context, alignment)); });
  }
  const auto sheetInForce = context.getStyleSheet();
  QStringList fallback;
  if (sheetInForce)
    for (const QString& name : sheetInForce->fontFamilyFallback()) fallback << name;
  // With no style sheet in force the field starts from Roboto and an empty fallback list. Each
  // change goes out through send(), so the field need not update itself.
  auto* font = new FontStyleField(
      sheetInForce ? sheetInForce->fontFamily() : QStringLiteral("Roboto"), fallback,
      [this, context](const QString& family) { send(Ops::setFontFamily(context, family)); },
      [this, context](const QStringList& list) { send(Ops::setFontFallback(context, list)); }, true, row_,
      context_.fonts);
  // Takes the keyboard on a click but not by Tab; send() hands it back once a family is chosen.
  font->familyMenu()->setFocusPolicy(Qt::ClickFocus);
  row->addWidget(font);
  addField(row, texts.size(), shortestNumber(shown.size),
           [this, context, shown](const QString& text) { send(Ops::updateSpan(context, Ops::setSize(shown, text))); });
  QToolButton* swatch = addButton(row, QString(), texts.color(), false, false, [this] { chooseColor(); });
  // Overrides the 36-pixel minimum from addButton(). The radius of 21 in the style below is half
  // of 42, which makes the swatch a circle; the ARGB name keeps the colour's transparency.
  swatch->setFixedSize(42, 42);
  swatch->setStyleSheet(QStringLiteral("QToolButton { border-radius: 21px; border: 2px solid palette(highlight); "
                                       "background: %1; }")
                            .arg(ColorHelper::toColor(shown.color).name(QColor::HexArgb)));
  addEmphasisButtons(row, context, shown);
}

// Bold (a long press offers the nine weights), italic and underline, each
// drawn as it acts.
void LabelToolbarView::addEmphasisButtons(QHBoxLayout* row, const LabelContext& context, const LabelFormatting& shown) {
  const AppLocalizations& texts = AppLocalizations::of(this);
  // Weights are indices from 0 to 8, standing for (index + 1) * 100, so 3 is normal and 6 is bold.
  // The button is lit for every weight but normal: index 2, a light 300, lights it too.
  QToolButton* bold = addButton(row, QStringLiteral("B"), texts.bold(), true, shown.weight != 3,
                                [this, context, shown] { send(Ops::updateSpan(context, Ops::toggleBold(shown))); });
  QFont boldFont = bold->font();
  boldFont.setBold(true);
  bold->setFont(boldFont);
  auto* weights = new QMenu(bold);
  const QString weightNames[] = {"100", "200", "300", texts.normal(), "500", "600", texts.bold(), "800", "900"};
  // The index doubles as the value passed to setWeight, so the order of weightNames must not
  // change.
  for (int w = 0; w < 9; ++w) {
    QAction* entry = weights->addAction(weightNames[w], this,
                                        [this, context, w] { send(Ops::updateSpan(context, Ops::setWeight(w))); });
    entry->setCheckable(true);
    entry->setChecked(w == shown.weight);
  }
  bold->setMenu(weights);
  // A short click still toggles bold; the menu opens only when the button is held.
  bold->setPopupMode(QToolButton::DelayedPopup);
  QToolButton* italic = addButton(row, QStringLiteral("I"), texts.italic(), true, shown.italic,
                                  [this, context, shown] { send(Ops::updateSpan(context, Ops::toggleItalic(shown))); });
  QFont italicFont = italic->font();
  italicFont.setItalic(true);
  italic->setFont(italicFont);
  QToolButton* underline =
      addButton(row, QStringLiteral("U"), texts.underline(), true, shown.underline,
                [this, context, shown] { send(Ops::updateSpan(context, Ops::toggleUnderline(shown))); });
  QFont underlineFont = underline->font();
  underlineFont.setUnderline(true);
  underline->setFont(underlineFont);
}

// Group 2 of markdown: the markers for the line and for the selection.
void LabelToolbarView::addMarkdownGroup(QHBoxLayout* row, const LabelContext& context, const LabelFormatting& shown) {
  const AppLocalizations& texts = AppLocalizations::of(this);
  const bool editable = context.hasElement();
  for (const Marker& m : lineMarkers(texts)) {
    const QString marker = m.marker;
    // The space after the marker tells the headings apart: "## Title" starts with "## " but not
    // with "# ", so H2 is lit and H1 is not.
    QToolButton* button = addButton(row, m.glyph, m.label, true, shown.currentLine.startsWith(marker + u' '),
                                    [this, context, marker] { send(Ops::toggleLineMarker(context, marker)); });
    // Replaces the label as object name, because the line and inline code buttons share one label:
    // they become "line ```" and "inline `".
    button->setObjectName(QStringLiteral("line ") + marker);
    button->setEnabled(editable);
  }
  for (const Marker& m : inlineMarkers(texts)) {
    const QString marker = m.marker;
    QToolButton* button = addButton(row, m.glyph, m.label, false, false,
                                    [this, context, marker] { send(Ops::toggleInlineMarker(context, marker)); });
    button->setObjectName(QStringLiteral("inline ") + marker);
    button->setEnabled(editable);
  }
}

// Drops a chooser left from an earlier press before opening another. The choice is applied to the
// context read here, when the dialog opens.
void LabelToolbarView::chooseStyleSheet() {
  if (!context_.fileSystem) return;
  delete chooser_.data();
  const LabelContext context = toolbar_->value;
  QPointer<LabelToolbarView> self(this);
  chooser_ = openSelectPackAssetDialog<TextStyleSheet>(
      this, *context_.fileSystem, std::nullopt, context.getNamedStyleSheet(),
      [](const NoteData& pack) { return getNamedStyles(pack); },
      [self, context](std::optional<PackItem<TextStyleSheet>> item) {
        // The dialog may answer after the bar is gone, which the guarded pointer catches; an
        // answer without an item changes nothing.
        if (!self || !item) return;
        self->send(Ops::setStyleSheetAsset(context, *item));
      });
}

// With a file system the palette picker opens, otherwise the plain colour picker. Both end in the
// same apply, which does nothing once the bar is gone.
void LabelToolbarView::chooseColor() {
  delete picker_.data();
  const LabelContext context = toolbar_->value;
  QPointer<LabelToolbarView> self(this);
  auto apply = [self, context](SRGBColor color) {
    if (self) self->send(Ops::updateSpan(context, Ops::setColor(color, context.tool().foreground())));
  };
  if (context_.fileSystem) {
    picker_ = openColorPalettePicker(this, context_.fileSystem,
                                     {.viewMode = false, .initialColor = shown_.color, .bloc = context_.bloc},
                                     [apply](std::optional<SRGBColor> color) {
                                       if (color) apply(*color);
                                     });
    return;
  }
  auto* picker = new ColorPicker(this, ColorPickerOptions{.value = shown_.color});
  picker->setAttribute(Qt::WA_DeleteOnClose);
  picker_ = picker;
  connect(picker, &QDialog::finished, this, [picker, apply](int) {
    const std::optional<ColorPickerResponse> response = picker->response();
    // No response, or one that carries an action instead of a plain choice, leaves the colour as
    // it was.
    if (!response || response->action.has_value()) return;
    apply(response->color);
  });
  // open() returns at once, so the result arrives through finished; deletion on close is deferred,
  // which lets that handler still read the picker.
  picker->open();
}

}  // namespace quillet
