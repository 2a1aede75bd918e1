/*
 * Lets the user pick a stored pack and type an item name, and turns the two into a location to
 * store under. The combo box rows follow entries_ one for one, and answer() is the single test of
 * validity: it enables the save button, guards acceptance and supplies the result. A pack created
 * on the way is appended to entries_ and the box is filled again through refresh(). Two free
 * coroutines ask before something existing is replaced.
 */
#include <application/dialogs/packs/asset_dialog.h>

#include <application/dialogs/dialog_run.h>
#include <application/dialogs/packs/pack_views.h>
#include <application/i18n/app_localizations.h>
#include <async_state/async/detach.h>
#include <material_vireo/widgets/kit_texts.h>
#include <quillet_api/helpers/pack_lookup.h>

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace quillet {

AssetDialog::AssetDialog(std::vector<QuilletFileSystem::PackEntry> packs, const QString& initialName,
                         QWidget* parent, PackCreator createPack)
    : QDialog(parent), entries_(std::move(packs)), creator_(std::move(createPack)) {
  setObjectName(QStringLiteral("assetDialog"));
  const AppLocalizations& texts = AppLocalizations::of(parent ? parent : this);
  setWindowTitle(texts.addAsset());
  auto* layout = new QVBoxLayout(this);
  auto* packRow = new QHBoxLayout;
  packs_ = new QComboBox(this);
  packs_->setObjectName(QStringLiteral("pack"));
  packs_->setToolTip(texts.pack());
  packRow->addWidget(packs_, 1);
  if (creator_) {
    create_ = new QToolButton(this);
    create_->setObjectName(QStringLiteral("createPack"));
    create_->setToolTip(texts.createPack());
    create_->setIcon(packIcon("pack.add", this));
    connect(create_, &QToolButton::clicked, this,
            [this] { detach(this->createPack(), QStringLiteral("creating a pack")); });
    packRow->addWidget(create_);
  }
  layout->addLayout(packRow);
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
  // Acceptance repeats the test, so an accepted dialog has an answer() to read.
  connect(ok_, &QPushButton::clicked, this, [this] {
    if (answer()) accept();
  });
  auto update = [this] { ok_->setEnabled(answer().has_value()); };
  connect(name_, &QLineEdit::textChanged, this, update);
  connect(packs_, &QComboBox::currentIndexChanged, this, update);
  refresh();
}

// clear() drops the current row, so the chosen key is read first and looked up again afterwards.
// findData gives -1 for a key that is not listed, which max turns into row 0; with no packs the
// index stays -1 and answer() gives none.
void AssetDialog::refresh() {
  const QString selected = packs_->currentData().toString();
  packs_->clear();
  for (const auto& entry : entries_) packs_->addItem(getPackDisplayName(entry.second, entry.first), entry.first);
  // The first pack unless one was chosen.
  packs_->setCurrentIndex(std::max(0, packs_->findData(selected)));
  ok_->setEnabled(answer().has_value());
}

// The dialog can be destroyed while the creator waits, so after the await its members are reached
// through the QPointer. Giving up leaves the list and the selection as they were.
QCoro::Task<> AssetDialog::createPack() {
  if (!creator_) co_return;
  QPointer<AssetDialog> self(this);
  auto creating = creator_(this);
  const std::optional<QuilletFileSystem::PackEntry> made = co_await creating;
  if (!self || !made) co_return;
  self->entries_.push_back(*made);
  self->refresh();
  // refresh() has put the earlier choice back, so the new pack is selected afterwards by its key.
  self->packs_->setCurrentIndex(self->packs_->findData(made->first));
}

std::optional<AssetDialog::Answer> AssetDialog::answer() const {
  const int index = packs_->currentIndex();
  const QString name = name_->text().trimmed();
  // The name is trimmed before the test: " Arrow " becomes the key "Arrow", and spaces alone give
  // no answer.
  if (index < 0 || index >= int(entries_.size()) || name.isEmpty()) return std::nullopt;
  // A name that would leave the item's folder is refused by the pack itself.
  if (!isValidItemName(name)) return std::nullopt;
  const auto& entry = entries_[std::size_t(index)];
  return Answer{PackAssetLocation({.namespace_ = entry.first, .key = name}), entry.second};
}

QCoro::Task<bool> confirmReplaceItem(QWidget* parent, QStringList names, QString name) {
  if (!names.contains(name)) co_return true;
  auto asking = confirmReplace(parent, AppLocalizations::of(parent).replaceItem(name), QStringLiteral("replaceItem"));
  co_return co_await asking;
}

QCoro::Task<bool> confirmReplace(QWidget* parent, QString question, QString objectName) {
  auto* box = new QMessageBox(QMessageBox::Question, AppLocalizations::of(parent).replace(), question,
                              QMessageBox::Yes | QMessageBox::No, parent);
  box->setObjectName(objectName);
  box->setDefaultButton(QMessageBox::No);
  auto asking = runDialog(box);
  // Any result but Yes counts as a refusal.
  co_return co_await asking == QMessageBox::Yes;
}

}  // namespace quillet
