/*
 * Keeps one working sheet and one working name in the dialog while the tab views come and go
 * around them. A view gets a copy of the sheet when it is built and reports a whole new sheet for
 * each edit; changed() stores it and brings the view up to date. Typed names take a shorter path,
 * straight into name_ and out to the owner. save() is the gate for the sheet: it validates the
 * name, asks about a clash if there is one, hands the sheet out and only then accepts, so a
 * listener on accepted finds the final sheet already delivered.
 */
#include <application/dialogs/packs/styles/style_dialog.h>

#include <application/dialogs/ask_name.h>
#include <application/dialogs/delete_dialog.h>
#include <application/dialogs/dialog_run.h>
#include <application/dialogs/packs/styles/named_styles_view.h>
#include <application/i18n/app_localizations.h>
#include <application/renderers/visualizer/icon_font.h>
#include <application/services/font_service.h>
#include <application/views/chrome/font_style_field.h>
#include <async_state/async/detach.h>
#include <material_vireo/l10n/vireo_localizations.h>
#include <material_vireo/look/vireo_theme.h>
#include <material_vireo/widgets/kit_texts.h>

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTabBar>
#include <QVBoxLayout>

namespace quillet {

namespace {

QIcon sheetDialogIcon(const char* name, const QWidget* context) {
  return iconOf(iconGlyph(name), VireoTheme::of(context).scheme.onSurfaceVariant, 20, QStringLiteral("S"));
}

}  // namespace

// --- General ---

GeneralStyleView::GeneralStyleView(TextStyleSheet style, std::function<void(const TextStyleSheet&)> onChanged,
                                   QString name, std::function<void(const QString&)> onNameChanged,
                                   FontService* fonts, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("generalStyleView"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 8, 0, 0);
  name_ = new QLineEdit(name, this);
  name_->setObjectName(QStringLiteral("styleSheetName"));
  name_->setPlaceholderText(VireoLocalizations::of(parent).name());
  name_->addAction(sheetDialogIcon("style.name", this), QLineEdit::LeadingPosition);
  // The initial text went in through the constructor, before this connection, so opening the tab
  // reports no name and the slot cannot run before error_ exists. Typing clears an old error at
  // once; the name is checked again only on save.
  connect(name_, &QLineEdit::textChanged, this, [this, onNameChanged](const QString& text) {
    error_->hide();
    if (onNameChanged) onNameChanged(text);
  });
  column->addWidget(name_);
  error_ = new QLabel(this);
  error_->setObjectName(QStringLiteral("styleSheetNameError"));
  error_->setTextFormat(Qt::PlainText);
  QPalette red = error_->palette();
  red.setColor(QPalette::WindowText, VireoTheme::of(parent).scheme.error);
  error_->setPalette(red);
  error_->hide();
  column->addWidget(error_);
  column->addSpacing(16);
  // Both callbacks hold the sheet as it was when this view was built. A second font edit would
  // start from that old sheet and lose the first, which is why StyleDialog::changed builds a new
  // General view after each one.
  font_ = new FontStyleField(
      style.fontFamily(), QStringList(style.fontFamilyFallback().begin(), style.fontFamilyFallback().end()),
      [style, onChanged](const QString& family) {
        if (onChanged) onChanged(withFamily(style, family));
      },
      [style, onChanged](const QStringList& fallback) {
        if (onChanged) onChanged(style.withFontFamilyFallback(List<QString>(fallback.begin(), fallback.end())));
      },
      false, this, fonts);
  column->addWidget(font_);
  column->addStretch(1);
}

// The chosen family is taken out of the fallbacks so that it is not listed twice: with fallbacks
// A, B, C, choosing B gives B with A, C, while choosing D leaves all three. The family it replaces
// is not added to them.
TextStyleSheet GeneralStyleView::withFamily(const TextStyleSheet& style, const QString& family) {
  std::vector<QString> fallback;
  for (const QString& font : style.fontFamilyFallback())
    if (font != family) fallback.push_back(font);
  return style.withFontFamily(family).withFontFamilyFallback(List<QString>(std::move(fallback)));
}

// --- the dialog ---

StyleDialog::StyleDialog(QWidget* parent, StyleDialogOptions options)
    : ResponsiveAlertDialog(parent, 600,
                            {.title = AppLocalizations::of(parent).style(),
                             .actions = {dialogButton(KitTexts::cancel(), "cancelStyle"),
                                         dialogButton(AppLocalizations::of(parent).save(), "saveStyle", true)},
                             .constraints = QSize(700, 800)},
                            [](bool) {
                              // The base class is built before the members, so this builder can
                              // only make an empty, named widget. The constructor body finds it by
                              // that name and fills it once options_, style_ and name_ are set.
                              auto* content = new QWidget;
                              content->setObjectName(QStringLiteral("styleContent"));
                              return content;
                            }),
      options_(std::move(options)),
      style_(options_.style),
      name_(options_.name) {
  setObjectName(QStringLiteral("styleDialog"));
  if (!options_.fonts) {
    // Lists the system fonts; it outlives every font field that asked it.
    static FontService* const systemFonts = new FontService();
    options_.fonts = systemFonts;
  }
  connect(findChild<QPushButton*>(QStringLiteral("cancelStyle")), &QPushButton::clicked, this, &QDialog::reject);
  connect(findChild<QPushButton*>(QStringLiteral("saveStyle")), &QPushButton::clicked, this, &StyleDialog::save);
  QWidget* content = findChild<QWidget*>(QStringLiteral("styleContent"));
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  const AppLocalizations& l = AppLocalizations::of(parent);
  tabs_ = new QTabBar(content);
  tabs_->setObjectName(QStringLiteral("styleTabs"));
  // The tabs must be added in the order of the Tab enum, since indexes are cast to it and back:
  // general 0, paragraph 1, text 2.
  tabs_->addTab(sheetDialogIcon("style.general", this), l.general());
  tabs_->addTab(sheetDialogIcon("style.paragraph", this), l.paragraph());
  tabs_->addTab(sheetDialogIcon("style.text", this), l.text());
  tabs_->setExpanding(true);
  // Connected only now because the first addTab already makes index 0 current; a slot running then
  // would reach showTab while page_ is still null.
  connect(tabs_, &QTabBar::currentChanged, this, [this](int index) { showTab(Tab(index)); });
  column->addWidget(tabs_);
  page_ = new QVBoxLayout;
  column->addLayout(page_, 1);
  setMinimumHeight(480);
  showTab(Tab::general);
}

// Also the way to rebuild the current tab: called with the tab already shown, it replaces the view
// with one made from style_ and name_.
void StyleDialog::showTab(Tab tab) {
  tab_ = tab;
  if (tabs_->currentIndex() != int(tab)) {
    // Moving the tab bar emits currentChanged, which calls showTab again with the indexes now
    // equal; that inner call builds the view, so it is in place when this one returns.
    tabs_->setCurrentIndex(int(tab));
    return;
  }
  // The call may come from a callback of the old view itself, as after a font edit, so it must
  // outlive this function. Hiding it takes it out of the layout until then.
  if (shown_) {
    shown_->hide();
    // A tab's view lives only while it is shown.
    shown_->deleteLater();
  }
  auto onChanged = [this](const TextStyleSheet& style) { changed(style); };
  switch (tab) {
    case Tab::general:
      shown_ = new GeneralStyleView(
          style_, onChanged, name_,
          [this](const QString& name) {
            name_ = name;
            if (options_.onNameChanged) options_.onNameChanged(name);
          },
          options_.fonts, this);
      break;
    case Tab::paragraph: shown_ = new ParagraphsStyleView(style_, onChanged, this); break;
    case Tab::text: shown_ = new TextsStyleView(style_, onChanged, this); break;
  }
  page_->addWidget(shown_, 1);
}

// Null while another kind of tab is shown. The same holds for namedView, which matches both the
// paragraph and the text view through their common base.
GeneralStyleView* StyleDialog::generalView() const { return qobject_cast<GeneralStyleView*>(shown_); }
NamedStylesView* StyleDialog::namedView() const { return qobject_cast<NamedStylesView*>(shown_); }

void StyleDialog::changed(const TextStyleSheet& style) {
  style_ = style;
  // A named view takes the sheet in place, which keeps its selection as long as the sheet still
  // has that name.
  if (NamedStylesView* named = namedView()) {
    named->setStyle(style_);
  } else if (tab_ == Tab::general) {
    // The font field shows what it is given: a new one for the new sheet.
    showTab(Tab::general);
  }
}

void StyleDialog::setStyle(const TextStyleSheet& style) {
  // Compares with the last sheet from outside, not with the working copy, so an owner that passes
  // the same sheet again does not wipe the user's edits.
  if (style == options_.style) return;
  options_.style = style;
  style_ = style;
  showTab(tab_);
}

void StyleDialog::save() {
  // A question about the name is still open; a second Save must not stack another one on it.
  if (asking_) return;
  // The rules of a new sheet's name; the name it had is no other sheet.
  if (const std::optional<QString> fault =
          defaultFileNameValidator(nameValidatorMessages(this))(std::nullopt)(name_)) {
    // Comes before generalView(), because it replaces the General view even when that tab is
    // already shown; an error set earlier would go to the discarded label.
    showTab(Tab::general);
    if (GeneralStyleView* general = generalView()) {
      general->nameError()->setText(*fault);
      general->nameError()->show();
    }
    return;
  }
  auto finish = [this] {
    if (options_.onChanged) options_.onChanged(style_);
    accept();
  };
  // A name left as it was passes without a question even if otherNames lists it.
  if (name_ == options_.name || !options_.otherNames.contains(name_)) {
    finish();
    return;
  }
  asking_ = true;
  QPointer<StyleDialog> self(this);
  // The lambda captures nothing and takes its values as parameters, which are copied into the
  // coroutine; captures would die with the temporary lambda while the question is still open.
  detach(
      [](QPointer<StyleDialog> self, QString question) -> QCoro::Task<> {
        auto asking = confirmYesNo(self, question, QStringLiteral("replaceSheet"));
        const bool replace = co_await asking;
        // The dialog may have been deleted while the question was open, so self is tested before
        // any member is touched.
        if (!self) co_return;
        self->asking_ = false;
        if (!replace) co_return;
        if (self->options_.onChanged) self->options_.onChanged(self->style_);
        self->accept();
      }(self, AppLocalizations::of(this).styleNameTaken(name_)),
      QStringLiteral("replacing a style sheet"));
}

void openStyleDialog(QWidget* parent, const QString& name, const TextStyleSheet& sheet, const QStringList& otherNames,
                     std::function<void(const QString& name, const TextStyleSheet& sheet)> saved, FontService* fonts) {
  // open() returns at once, so the edited name and sheet live in a state shared by the callbacks.
  // It starts with the values passed in, so an untouched name comes back unchanged.
  auto state = std::make_shared<std::pair<QString, TextStyleSheet>>(name, sheet);
  auto* dialog = new StyleDialog(parent, {.style = sheet,
                                          .onChanged = [state](const TextStyleSheet& edited) { state->second = edited; },
                                          .name = name,
                                          .onNameChanged = [state](const QString& edited) { state->first = edited; },
                                          .otherNames = otherNames,
                                          .fonts = fonts});
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  // save() has written the sheet into state before it accepts. A cancelled dialog may have changed
  // the name there, but nothing reads it.
  QObject::connect(dialog, &QDialog::accepted, dialog, [state, saved] {
    if (saved) saved(state->first, state->second);
  });
  dialog->open();
}

}  // namespace quillet
