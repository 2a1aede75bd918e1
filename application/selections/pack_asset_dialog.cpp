/*
 * Shows a list of packs and a name field, and turns them into a pack location plus the listed
 * pack. The method answer is the one place that judges the input: the save button is enabled by it
 * and checks it again when clicked.
 */
#include <application/selections/pack_asset_dialog.h>

#include <application/dialogs/dialog_run.h>
#include <application/i18n/app_localizations.h>
#include <material_vireo/widgets/kit_texts.h>

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace quillet {

AssetDialog::AssetDialog(std::vector<QuilletFileSystem::PackEntry> packs, const QString& initialName,
                         QWidget* parent)
    : QDialog(parent), entries_(std::move(packs)) {
  setObjectName(QStringLiteral("assetDialog"));
  const AppLocalizations& texts = AppLocalizations::of(parent ? parent : this);
  setWindowTitle(texts.pack());
  auto* layout = new QVBoxLayout(this);
  packs_ = new QComboBox(this);
  packs_->setObjectName(QStringLiteral("pack"));
  // Items are added in the order of entries_, because answer uses the list's index to find the
  // entry. The namespace goes along as item data.
  for (const auto& entry : entries_) packs_->addItem(getPackDisplayName(entry.second, entry.first), entry.first);
  layout->addWidget(packs_);
  name_ = new QLineEdit(initialName, this);
  name_->setObjectName(QStringLiteral("name"));
  name_->setPlaceholderText(texts.itemName());
  layout->addWidget(name_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  QPushButton* cancel = dialogButton(KitTexts::cancel(), "cancel");
  ok_ = dialogButton(texts.save(), "ok", true);
  buttons->addWidget(cancel);
  buttons->addWidget(ok_);
  layout->addLayout(buttons);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(ok_, &QPushButton::clicked, this, [this] {
    // The dialog is accepted from this button only with a complete answer, so its reader finds
    // one.
    if (answer()) accept();
  });
  auto update = [this] { ok_->setEnabled(answer().has_value()); };
  connect(name_, &QLineEdit::textChanged, this, update);
  // The initial name was set before the signal was connected, so the button's first state has to
  // be worked out by hand.
  update();
}

std::optional<AssetDialog::Answer> AssetDialog::answer() const {
  const int index = packs_->currentIndex();
  const QString name = name_->text().trimmed();
  // An empty list has the index -1. The name is trimmed first, so one of blanks alone counts as
  // empty and "  Pen " is stored as "Pen".
  if (index < 0 || index >= int(entries_.size()) || name.isEmpty()) return std::nullopt;
  // A name that would leave the tool-bar folder is refused by the pack itself.
  if (name.contains(u'/') || name.contains(u'\\') || name == QStringLiteral(".") || name == QStringLiteral(".."))
    return std::nullopt;
  const auto& entry = entries_[std::size_t(index)];
  return Answer{PackAssetLocation({.namespace_ = entry.first, .key = name}), entry.second};
}

}  // namespace quillet
