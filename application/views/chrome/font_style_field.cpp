#include <application/views/chrome/font_style_field.h>

#include <QBoxLayout>
#include <QComboBox>
#include <QCompleter>
#include <QFontDatabase>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>

#include <algorithm>

namespace quillet {

QStringList FontStyleField::availableFonts(const QString& family, const QStringList& fallback) {
  QStringList names = QFontDatabase::families();
  // A family the sheet names is offered even where it is installed nowhere.
  for (const QString& name : QStringList{family} + fallback)
    if (!names.contains(name)) names << name;
  names.removeDuplicates();
  std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) { return a.compare(b) < 0; });
  return names;
}

QStringList FontStyleField::toggledFallback(const QStringList& fallback, const QString& family, bool ticked) {
  QStringList next = fallback;
  next.removeAll(family);
  if (ticked) next << family;
  return next;
}

FontStyleField::FontStyleField(QString family, QStringList fallback, std::function<void(QString)> onChanged,
                               std::function<void(QStringList)> onFallbackChanged, bool compact, QWidget* parent)
    : QWidget(parent),
      current_(std::move(family)),
      fallback_(std::move(fallback)),
      onChanged_(std::move(onChanged)),
      onFallbackChanged_(std::move(onFallbackChanged)) {
  QBoxLayout* layout = compact ? static_cast<QBoxLayout*>(new QHBoxLayout(this)) : new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  const QStringList fonts = availableFonts(current_, fallback_);

  family_ = new QComboBox(this);
  family_->setEditable(true);
  family_->setInsertPolicy(QComboBox::NoInsert);
  family_->setToolTip(tr("Font family"));
  family_->lineEdit()->setPlaceholderText(tr("Font family"));
  for (const QString& name : fonts) {
    QString label = name;
    if (name == current_) label = (QStringList{current_} + fallback_).join(QStringLiteral(", "));
    if (const qsizetype i = fallback_.indexOf(name); i >= 0)
      label = name + QStringLiteral(" (fallback ") + QString::number(i + 1) + u')';
    family_->addItem(label, name);
  }
  family_->setCurrentIndex(family_->findData(current_));
  family_->completer()->setFilterMode(Qt::MatchContains);
  family_->completer()->setCaseSensitivity(Qt::CaseInsensitive);
  if (compact) family_->setFixedWidth(260);
  connect(family_, &QComboBox::activated, this, [this](int index) {
    const QString name = family_->itemData(index).toString();
    if (!name.isEmpty() && name != current_ && onChanged_) onChanged_(name);
  });
  layout->addWidget(family_);

  fallbackButton_ = new QToolButton(this);
  fallbackButton_->setToolTip(tr("Fallback fonts"));
  const QString badge = fallback_.isEmpty() ? QString() : QStringLiteral(" ") + QString::number(fallback_.size());
  if (compact)
    fallbackButton_->setText(QStringLiteral("\u2795") + badge);
  else
    fallbackButton_->setText(fallback_.isEmpty() ? tr("Fallback fonts")
                                                 : tr("Fallback fonts: ") + fallback_.join(QStringLiteral(", ")));
  auto* menu = new QMenu(fallbackButton_);
  for (const QString& name : fonts) {
    QAction* action = menu->addAction(name);
    action->setCheckable(true);
    action->setChecked(fallback_.contains(name));
    action->setEnabled(name != current_);
    connect(action, &QAction::triggered, this, [this, name](bool ticked) {
      if (onFallbackChanged_) onFallbackChanged_(toggledFallback(fallback_, name, ticked));
    });
  }
  fallbackButton_->setMenu(menu);
  fallbackButton_->setPopupMode(QToolButton::InstantPopup);
  layout->addWidget(fallbackButton_, 0, Qt::AlignLeft);
}

}  // namespace quillet
