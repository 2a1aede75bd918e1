/*
 * Fills an editable family box and a checkable fallback menu from one merged font list, and hands
 * the user's choices to two callbacks. The constructor builds the widgets, fills them from the
 * given names alone, then starts a detached coroutine that calls setFonts again once the service
 * answers. Both menus are rebuilt in full each time from current_ and fallback_, which the
 * callbacks' handlers read but do not change. The static helpers merge, toggle and mark without
 * touching a widget.
 */
#include <application/views/chrome/font_style_field.h>

#include <application/i18n/app_localizations.h>
#include <async_state/async/detach.h>

#include <QBoxLayout>
#include <QComboBox>
#include <QCompleter>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QToolButton>

#include <algorithm>
#include <map>

namespace quillet {

namespace {

// The field may be destroyed while the list is awaited, so it is held by a QPointer and checked
// after the co_await.
QCoro::Task<> askFonts(QPointer<FontStyleField> field, FontService* fonts) {
  std::vector<AvailableFontFamily> families = co_await fonts->getFonts();
  if (field) field->setFonts(families);
}

}  // namespace

std::vector<AvailableFontFamily> FontStyleField::availableFonts(const std::vector<AvailableFontFamily>& service,
                                                                const QString& family, const QStringList& fallback) {
  // The map both sorts by name and drops duplicates: emplace keeps the first entry of a name. With
  // B and A from the service, family C and fallback A, the result is A, B, C.
  std::map<QString, AvailableFontFamily> byName;
  for (const AvailableFontFamily& entry : service) byName.emplace(entry.family, entry);
  // A family the sheet names is offered even where it is installed nowhere.
  for (const QString& name : QStringList{family} + fallback)
    if (!byName.contains(name)) byName.emplace(name, AvailableFontFamily{.family = name});
  std::vector<AvailableFontFamily> out;
  for (auto& [name, entry] : byName) out.push_back(entry);
  return out;
}

QStringList FontStyleField::toggledFallback(const QStringList& fallback, const QString& family, bool ticked) {
  QStringList next = fallback;
  // Taking out every occurrence first keeps the list free of a second copy. Ticking A in [A, B]
  // gives [B, A]; unticking it gives [B].
  next.removeAll(family);
  if (ticked) next << family;
  return next;
}

QString FontStyleField::sourceMark(const AvailableFontFamily& family) {
  // The case of both sources must come first, or either single test below would catch it.
  if (family.isAppFont && family.isSystemFont) return QStringLiteral("\u2605");
  if (family.isAppFont) return QStringLiteral("\u25A4");
  if (family.isSystemFont) return QStringLiteral("\u2302");
  return {};
}

FontStyleField::FontStyleField(QString family, QStringList fallback, std::function<void(QString)> onChanged,
                               std::function<void(QStringList)> onFallbackChanged, bool compact, QWidget* parent,
                               FontService* fonts)
    : QWidget(parent),
      current_(std::move(family)),
      fallback_(std::move(fallback)),
      onChanged_(std::move(onChanged)),
      onFallbackChanged_(std::move(onFallbackChanged)) {
  const AppLocalizations& texts = AppLocalizations::of(parent);
  QBoxLayout* layout = compact ? static_cast<QBoxLayout*>(new QHBoxLayout(this)) : new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);

  family_ = new QComboBox(this);
  family_->setEditable(true);
  family_->setInsertPolicy(QComboBox::NoInsert);
  family_->setToolTip(texts.fontFamily());
  family_->lineEdit()->setPlaceholderText(texts.fontFamily());
  family_->completer()->setFilterMode(Qt::MatchContains);
  family_->completer()->setCaseSensitivity(Qt::CaseInsensitive);
  if (compact) family_->setFixedWidth(260);
  // activated fires on a user's choice only, so the refill in setFonts does not report a change.
  // The name is read from the item's data because the visible text carries marks and suffixes.
  connect(family_, &QComboBox::activated, this, [this](int index) {
    const QString name = family_->itemData(index).toString();
    if (!name.isEmpty() && name != current_ && onChanged_) onChanged_(name);
  });
  layout->addWidget(family_);

  fallbackButton_ = new QToolButton(this);
  fallbackButton_->setToolTip(texts.fallbackFonts());
  const QString badge = fallback_.isEmpty() ? QString() : QStringLiteral(" ") + QString::number(fallback_.size());
  if (compact)
    fallbackButton_->setText(QStringLiteral("+") + badge);
  else
    fallbackButton_->setText(fallback_.isEmpty() ? texts.fallbackFonts()
                                                 : texts.fallbackFonts() + QStringLiteral(": ") +
                                                       fallback_.join(QStringLiteral(", ")));
  fallbackMenu_ = new QMenu(fallbackButton_);
  fallbackButton_->setMenu(fallbackMenu_);
  fallbackButton_->setPopupMode(QToolButton::InstantPopup);
  layout->addWidget(fallbackButton_, 0, Qt::AlignLeft);

  // This fill comes before the request, so that it can't overwrite the service's list should the
  // answer arrive at once.
  setFonts({});
  if (fonts) detach(askFonts(QPointer<FontStyleField>(this), fonts), "listing the fonts");
}

void FontStyleField::setFonts(const std::vector<AvailableFontFamily>& service) {
  const std::vector<AvailableFontFamily> fonts = availableFonts(service, current_, fallback_);
  family_->clear();
  for (const AvailableFontFamily& font : fonts) {
    const QString& name = font.family;
    QString label = name;
    if (name == current_) label = (QStringList{current_} + fallback_).join(QStringLiteral(", "));
    const qsizetype i = fallback_.indexOf(name);
    // A fallback's label replaces the joined one, even for the current family. With fallbacks [X,
    // Y], a system font Y reads "⌂ Y (fallback 2) ✓".
    if (i >= 0) label = name + QStringLiteral(" (fallback ") + QString::number(i + 1) + u')';
    const QString mark = sourceMark(font);
    if (!mark.isEmpty()) label = mark + u' ' + label;
    if (i >= 0) label += QStringLiteral(" \u2713");
    family_->addItem(label, name);
  }
  // The lookup goes by data, not label, and finds a row because availableFonts adds current_ when
  // the service lacks it.
  family_->setCurrentIndex(family_->findData(current_));

  fallbackMenu_->clear();
  for (const AvailableFontFamily& font : fonts) {
    const QString name = font.family;
    QAction* action = fallbackMenu_->addAction(name);
    action->setCheckable(true);
    action->setChecked(fallback_.contains(name));
    // The current family stays listed but can't be toggled as its own fallback.
    action->setEnabled(name != current_);
    connect(action, &QAction::triggered, this, [this, name](bool ticked) {
      if (onFallbackChanged_) onFallbackChanged_(toggledFallback(fallback_, name, ticked));
    });
  }
}

}  // namespace quillet
