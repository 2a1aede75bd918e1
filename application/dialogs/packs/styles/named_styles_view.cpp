/*
 * Edits the named span or paragraph styles of one text style sheet: a row of controls picks, adds,
 * renames and deletes a style, and an editor below it changes the current one. The view works on
 * its own copy of the sheet. An edit made here builds a new sheet from that copy and passes
 * through report(), which stores it, tells the owner and redraws, while setStyle() takes in a
 * sheet from outside without calling back. Adding, creating, renaming and deleting are coroutines
 * that can outlive the view while a dialog is open, so they look at a guarded pointer before going
 * on.
 */
#include <application/dialogs/packs/styles/named_styles_view.h>

#include <application/dialogs/ask_name.h>
#include <application/dialogs/delete_dialog.h>
#include <application/dialogs/packs/styles/text_style_view.h>
#include <application/i18n/app_localizations.h>
#include <application/models/document_defaults.h>
#include <application/renderers/visualizer/icon_font.h>
#include <async_state/async/detach.h>
#include <material_vireo/l10n/vireo_localizations.h>
#include <material_vireo/look/vireo_theme.h>
#include <material_vireo/widgets/snack_bar.h>

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace quillet {

namespace {

// The markdown names in the order the menu lists them.
const QStringList& predefinedStyleNames(NamedStyleKind kind) {
  // Both lists are static because the function hands out a reference to one of them.
  static const QStringList span{"a", "checkbox", "del", "em", "img", "listBullet", "strong", "code"};
  static const QStringList paragraph{"h1", "h2", "h3", "h4", "h5", "h6", "p", "blockquote", "math"};
  return kind == NamedStyleKind::span ? span : paragraph;
}

QToolButton* namedStyleButton(const char* icon, const QString& tooltip, const char* name, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setAutoRaise(true);
  button->setToolTip(tooltip);
  button->setIcon(iconOf(iconGlyph(icon), VireoTheme::of(parent).scheme.onSurfaceVariant, 24, QStringLiteral("S")));
  return button;
}

}  // namespace

// Sets kind_ and style_ first, since names() reads both to pick the first style as the current
// one. The final rebuild() fills the selector, the menu and the editor area, so it has to come
// after all of them exist.
NamedStylesView::NamedStylesView(NamedStyleKind kind, TextStyleSheet style,
                                 std::function<void(const TextStyleSheet&)> onChanged, QWidget* parent)
    : QWidget(parent), kind_(kind), style_(std::move(style)), onChanged_(std::move(onChanged)) {
  setObjectName(kind_ == NamedStyleKind::span ? QStringLiteral("textsStyleView")
                                              : QStringLiteral("paragraphsStyleView"));
  const QStringList start = names();
  if (!start.isEmpty()) current_ = start.front();
  const AppLocalizations& l = AppLocalizations::of(parent);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  auto* row = new QHBoxLayout;
  selector_ = new QComboBox(this);
  selector_->setObjectName(QStringLiteral("styleSelector"));
  selector_->setEditable(true);
  // Without this, pressing Enter in the editable field would add the typed text as an item. Typed
  // text becomes a style through create() instead.
  selector_->setInsertPolicy(QComboBox::NoInsert);
  // activated is sent for a user's choice and not for changes made in code, so the refilling in
  // rebuild() does not come back here through choose().
  connect(selector_, &QComboBox::activated, this, [this](int index) {
    const QVariant name = selector_->itemData(index);
    if (name.isValid()) choose(name.toString());
  });
  row->addWidget(selector_, 1);
  row->addSpacing(8);
  add_ = namedStyleButton("style.add", l.add(), "addStyle", this);
  connect(add_, &QToolButton::clicked, this, [this] { detach(add(), QStringLiteral("adding a style")); });
  row->addWidget(add_);
  predefined_ = namedStyleButton("style.addElement", l.addElement(), "addPredefinedStyle", this);
  predefined_->setPopupMode(QToolButton::InstantPopup);
  predefined_->setMenu(new QMenu(predefined_));
  row->addWidget(predefined_);
  divider_ = new QFrame(this);
  static_cast<QFrame*>(divider_)->setFrameShape(QFrame::VLine);
  row->addWidget(divider_);
  rename_ = namedStyleButton("style.rename", l.rename(), "renameStyle", this);
  connect(rename_, &QToolButton::clicked, this, [this] { detach(rename(), QStringLiteral("renaming a style")); });
  row->addWidget(rename_);
  delete_ = namedStyleButton("style.delete", l.delete_(), "deleteStyle", this);
  connect(delete_, &QToolButton::clicked, this, [this] { detach(remove(), QStringLiteral("deleting a style")); });
  row->addWidget(delete_);
  column->addLayout(row);
  area_ = new QVBoxLayout;
  column->addLayout(area_, 1);
  rebuild();
}

// The sheet's own order is kept here and becomes the order of the selector. An empty result means
// that no style can be current.
QStringList NamedStylesView::names() const {
  QStringList found;
  if (kind_ == NamedStyleKind::span) {
    for (const auto& entry : style_.spanProperties()) found.push_back(entry.first);
  } else {
    for (const auto& entry : style_.paragraphProperties()) found.push_back(entry.first);
  }
  return found;
}

// The rest of the predefined list, in its order: a span sheet that holds only "a" and "em" leaves
// six names, starting with "checkbox" and "del".
QStringList NamedStylesView::missingPredefined() const {
  const QStringList present = names();
  QStringList missing;
  for (const QString& name : predefinedStyleNames(kind_))
    if (!present.contains(name)) missing.push_back(name);
  return missing;
}

// For showing only. The untranslated name stays the key in the sheet and travels as item data in
// the selector.
QString NamedStylesView::displayName(const QString& name) const {
  const AppLocalizations& l = AppLocalizations::of(this);
  return kind_ == NamedStyleKind::span ? DocumentDefaults::translateBlock(name, l)
                                       : DocumentDefaults::translateParagraph(name, l);
}

void NamedStylesView::setStyle(const TextStyleSheet& style) {
  // An owner that hands back the sheet it just got from report() ends here, so the echo causes no
  // second redraw.
  if (style == style_) return;
  style_ = style;
  // If the new sheet lacks the current style, the first one takes its place, or none when the
  // sheet is empty. Without a current style the view stays that way, even if the new sheet has
  // some.
  if (current_ && !names().contains(*current_)) {
    const QStringList present = names();
    current_ = present.isEmpty() ? std::nullopt : std::optional<QString>(present.front());
  }
  rebuild();
}

void NamedStylesView::choose(const QString& name) {
  current_ = name;
  rebuild();
}

// style_ is replaced before the callback runs, so an owner that calls setStyle() from it is
// compared with the new sheet. Changes to current_ that the redraw should show must be made before
// this call.
void NamedStylesView::report(TextStyleSheet style) {
  style_ = style;
  if (onChanged_) onChanged_(style);
  rebuild();
}

// Returns a changed sheet and leaves style_ alone; the caller passes the result to report(). The
// new entry is blank, apart from the left alignment a paragraph style gets. With a name already in
// use, the blank entry takes the place of the old one.
TextStyleSheet NamedStylesView::withNewStyle(const QString& name) const {
  if (kind_ == NamedStyleKind::span)
    return style_.withSpanProperties(style_.spanProperties().inserted(name, DefinedSpanProperty()));
  return style_.withParagraphProperties(style_.paragraphProperties().inserted(
      name, DefinedParagraphProperty({.span = DefinedSpanProperty(), .alignment = HorizontalAlignment::left})));
}

void NamedStylesView::rebuild() {
  const QStringList present = names();
  const QColor primary = VireoTheme::of(this).scheme.primary;
  const QStringList& predefined = predefinedStyleNames(kind_);
  // Clearing also drops whatever was typed into the field, so a caller that needs that text must
  // read it beforehand.
  selector_->clear();
  for (const QString& name : present) {
    selector_->addItem(displayName(name), name);
    if (predefined.contains(name)) selector_->setItemData(selector_->count() - 1, primary, Qt::ForegroundRole);
  }
  // The first item added to an empty combo box becomes current by itself, so the index is set in
  // either case, with -1 for no style. The search goes by the key in the item data, as the visible
  // text is translated.
  selector_->setCurrentIndex(current_ ? selector_->findData(*current_) : -1);
  if (!current_) selector_->setEditText(QString());

  QMenu* menu = predefined_->menu();
  menu->clear();
  for (const QString& name : missingPredefined()) {
    QAction* entry = menu->addAction(displayName(name));
    entry->setObjectName(QStringLiteral("predefined.") + name);
    connect(entry, &QAction::triggered, this, [this, name] { addPredefined(name); });
  }
  // Once the sheet holds every predefined name the menu is empty, and its button is disabled.
  predefined_->setEnabled(!menu->isEmpty());
  for (QWidget* shown : {divider_, static_cast<QWidget*>(rename_), static_cast<QWidget*>(delete_)})
    shown->setVisible(current_.has_value());
  rebuildEditor();
}

// Shows the editor for the current style, or a create button if there is none or the sheet lacks
// it. An existing editor is reused, also after a switch to another style, which works because its
// callback reads current_ at the time of the change.
void NamedStylesView::rebuildEditor() {
  const bool editing = current_ && names().contains(*current_);
  if (editing && editorCard_) {
    // The same editor takes the new value: its open panels stay open.
    if (spanEditor_) spanEditor_->setValue(*style_.spanProperties().find(*current_));
    if (paragraphEditor_) paragraphEditor_->setValue(*style_.paragraphProperties().find(*current_));
    return;
  }
  // takeAt() hands over the layout item but not its widget, so both are disposed of here. The
  // widget goes through deleteLater() because this can run inside the create button's own click;
  // hiding it keeps it from showing until then. Stretches have no widget.
  while (QLayoutItem* item = area_->takeAt(0)) {
    if (QWidget* widget = item->widget()) {
      widget->hide();
      widget->deleteLater();
    }
    delete item;
  }
  // These pointers decide at the next redraw whether an editor can be reused, so none may keep
  // pointing at a widget that is about to go.
  editorCard_ = nullptr;
  createButton_ = nullptr;
  spanEditor_ = nullptr;
  paragraphEditor_ = nullptr;
  if (!editing) {
    createButton_ = new QPushButton(VireoLocalizations::of(this).create(), this);
    createButton_->setObjectName(QStringLiteral("createStyle"));
    connect(createButton_, &QPushButton::clicked, this,
            [this] { detach(create(), QStringLiteral("creating a style")); });
    area_->addStretch(1);
    area_->addWidget(createButton_, 0, Qt::AlignCenter);
    area_->addStretch(1);
    return;
  }
  auto* card = new QFrame(this);
  card->setObjectName(QStringLiteral("styleEditorCard"));
  card->setFrameShape(QFrame::StyledPanel);
  auto* inside = new QVBoxLayout(card);
  inside->setContentsMargins(8, 8, 8, 8);
  auto* scroll = new QScrollArea(card);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  if (kind_ == NamedStyleKind::span) {
    spanEditor_ = new TextStyleView(*style_.spanProperties().find(*current_), [this](const DefinedSpanProperty& value) {
      if (current_) report(style_.withSpanProperties(style_.spanProperties().inserted(*current_, value)));
    });
    scroll->setWidget(spanEditor_);
  } else {
    paragraphEditor_ = new ParagraphStyleView(*style_.paragraphProperties().find(*current_),
                                              [this](const DefinedParagraphProperty& value) {
                                                if (current_)
                                                  report(style_.withParagraphProperties(
                                                      style_.paragraphProperties().inserted(*current_, value)));
                                              });
    scroll->setWidget(paragraphEditor_);
  }
  inside->addWidget(scroll);
  area_->addWidget(card, 1);
  editorCard_ = card;
}

// Like add(), this leaves current_ alone: the new style appears in the selector, but the editor
// stays with the style it was showing.
void NamedStylesView::addPredefined(const QString& name) { report(withNewStyle(name)); }

QCoro::Task<> NamedStylesView::add() {
  QPointer<NamedStylesView> self(this);
  // The existing names go to the validator, so a taken name is dealt with in the dialog and not by
  // a question afterwards as in create().
  auto asking = askCheckedName(this, defaultFileNameValidator(nameValidatorMessages(this), names()), QString(),
                               QString(), QStringLiteral("addStyleDialog"));
  const std::optional<QString> name = co_await asking;
  if (!self || !name) co_return;
  self->report(self->withNewStyle(*name));
}

QCoro::Task<> NamedStylesView::create() {
  QPointer<NamedStylesView> self(this);
  // Copied now, because the redraw in report() empties the field.
  const QString text = selector_->currentText();
  // The name rules of the add dialog; a taken name is asked about below.
  if (const std::optional<QString> fault = defaultFileNameValidator(nameValidatorMessages(this))(std::nullopt)(text)) {
    showSnackBar(this, *fault);
    co_return;
  }
  if (names().contains(text)) {
    auto asking = confirmYesNo(this, AppLocalizations::of(this).styleNameTaken(text), QStringLiteral("replaceStyle"));
    // The answer is awaited first and self is tested after it, since the view may have been
    // destroyed in the meantime.
    if (!co_await asking || !self) co_return;
  }
  // report() redraws with the old current_ and so still shows the create button. Only the second
  // redraw selects the new style and opens its editor.
  self->report(self->withNewStyle(text));
  self->current_ = text;
  self->rebuild();
}

QCoro::Task<> NamedStylesView::rename() {
  QPointer<NamedStylesView> self(this);
  if (!current_) co_return;
  const QString old = *current_;
  auto asking = askCheckedName(this, defaultFileNameValidator(nameValidatorMessages(this), names()), old,
                               AppLocalizations::of(this).rename(), QStringLiteral("renameStyleDialog"));
  const std::optional<QString> name = co_await asking;
  // The sheet may have been replaced through setStyle() while the dialog was open. If the old
  // style is gone there is nothing to move, and the lookups below would find no entry.
  if (!self || !name || !self->names().contains(old)) co_return;
  // Set before report(), so that its redraw finds the new name and keeps the editor open with its
  // panels.
  self->current_ = *name;
  // The style moves to the end, also under its old name.
  const TextStyleSheet& sheet = self->style_;
  if (self->kind_ == NamedStyleKind::span) {
    const DefinedSpanProperty value = *sheet.spanProperties().find(old);
    // Removing comes before inserting: if the name was left as it was, say "em", the opposite
    // order would delete the style just written.
    self->report(sheet.withSpanProperties(sheet.spanProperties().removed(old).inserted(*name, value)));
  } else {
    const DefinedParagraphProperty value = *sheet.paragraphProperties().find(old);
    self->report(sheet.withParagraphProperties(sheet.paragraphProperties().removed(old).inserted(*name, value)));
  }
}

QCoro::Task<> NamedStylesView::remove() {
  QPointer<NamedStylesView> self(this);
  if (!current_) co_return;
  // Copied, as current_ is reset before the name is used for the removal.
  const QString name = *current_;
  auto asking = confirmDelete(this);
  if (!co_await asking || !self) co_return;
  // With no current style, the redraw in report() replaces the editor by the create button and
  // hides rename and delete. No neighbouring style is selected in its place.
  self->current_.reset();
  const TextStyleSheet& sheet = self->style_;
  self->report(self->kind_ == NamedStyleKind::span
                   ? sheet.withSpanProperties(sheet.spanProperties().removed(name))
                   : sheet.withParagraphProperties(sheet.paragraphProperties().removed(name)));
}

}  // namespace quillet
