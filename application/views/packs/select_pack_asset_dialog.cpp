/*
 * Provides the chooser's list dialog and the coroutine that feeds it. The dialog knows only rows
 * and reports a position, so the caller must keep its items in the order of the rows it sets. The
 * listing runs detached and may end after the dialog has closed, in which case its result is
 * dropped.
 */
#include <application/views/packs/select_pack_asset_dialog.h>

#include <application/i18n/app_localizations.h>
#include <async_state/async/detach.h>
#include <async_state/core/log_sink.h>
#include <material_vireo/widgets/kit_texts.h>

#include <QDialogButtonBox>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace quillet {

namespace {

// Everything is taken by value, because the coroutine outlives the call that starts it.
QCoro::Task<> listInto(QPointer<SelectPackAssetDialog> dialog,
                       QCoro::Task<std::vector<QuilletFileSystem::PackEntry>> listing,
                       std::function<void(const std::vector<QuilletFileSystem::PackEntry>&)> listed) {
  std::vector<QuilletFileSystem::PackEntry> packs;
  bool failed = false;
  try {
    packs = co_await listing;
  } catch (const std::exception& error) {
    failed = true;
    logLine(LogLevel::Warning, QStringLiteral("The packs could not be listed"), QString::fromUtf8(error.what()));
  }
  // A failed listing shows an empty list; the dialog can still be cancelled.
  if (dialog && !failed) listed(packs);
}

}  // namespace

SelectPackAssetDialog::SelectPackAssetDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("selectPackAssetDialog"));
  setWindowTitle(AppLocalizations::of(parent ? static_cast<QObject*>(parent) : this).selectAsset());
  resize(300, 500);
  auto* layout = new QVBoxLayout(this);
  list_ = new QListWidget(this);
  list_->setObjectName(QStringLiteral("packAssets"));
  layout->addWidget(list_, 1);
  auto* buttons = new QDialogButtonBox(this);
  auto* cancel = buttons->addButton(KitTexts::cancel(), QDialogButtonBox::RejectRole);
  cancel->setObjectName(QStringLiteral("cancel"));
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
    // Stored before accept(), which emits finished(): handlers of that signal read chosen().
    chosen_ = list_->row(item);
    accept();
  });
}

void SelectPackAssetDialog::setRows(const std::vector<Row>& rows) {
  list_->clear();
  for (const Row& row : rows) {
    // Constructing the item with the list as parent appends it, so list positions equal the
    // positions in `rows`.
    auto* item = new QListWidgetItem(row.title + u'\n' + row.subtitle, list_);
    if (row.selected) {
      QFont font = item->font();
      font.setBold(true);
      item->setFont(font);
      item->setSelected(true);
    }
  }
}

void listPacksFor(SelectPackAssetDialog* dialog, QCoro::Task<std::vector<QuilletFileSystem::PackEntry>> listing,
                  std::function<void(const std::vector<QuilletFileSystem::PackEntry>&)> listed) {
  // Wrapped in a QPointer here, so that listInto() can tell whether the dialog was deleted while
  // the packs were being read.
  detach(listInto(QPointer<SelectPackAssetDialog>(dialog), std::move(listing), std::move(listed)),
         QStringLiteral("listing the packs"));
}

}  // namespace quillet
