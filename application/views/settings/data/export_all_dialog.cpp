/*
 * Asks which kinds of data to export, has them packed into one ZIP and passes that to the save
 * step. startExport() checks whether an export may begin and detaches runExport(), a coroutine
 * that reads the check boxes, awaits the archive and then awaits the saving. The dialog can be
 * destroyed at either wait, so the coroutine holds it by QPointer and looks again after resuming.
 * The archive is made with the dialog open, while saving starts after it has closed and belongs to
 * the parent widget.
 */
#include <application/views/settings/data/export_all_dialog.h>

#include <application/api/save/export_helpers.h>
#include <application/dialogs/dialog_run.h>
#include <application/i18n/app_localizations.h>
#include <application/services/backup_service.h>
#include <async_state/async/detach.h>
#include <material_vireo/widgets/kit_texts.h>
#include <material_vireo/widgets/snack_bar.h>

#include <QCheckBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace quillet {

ExportAllDialog::ExportAllDialog(QWidget* parent, QuilletFileSystem& fileSystem)
    : ResponsiveAlertDialog(parent, 600,
                            {.title = AppLocalizations::of(parent).exportAllFiles(),
                             .actions = {dialogButton(KitTexts::cancel(), "exportAllCancel"),
                                         dialogButton(AppLocalizations::of(parent).export_(), "exportAllExport", true)}},
                            [parent](bool) -> QWidget* {
                              // This callback goes to the base constructor, before the members of
                              // this class are initialized, so it captures only parent. The object
                              // names given here are what the constructor body looks the widgets
                              // up by; a name changed in one place only leaves a null pointer.
                              const AppLocalizations& l = AppLocalizations::of(parent);
                              auto* body = new QWidget;
                              auto* column = new QVBoxLayout(body);
                              column->setContentsMargins(0, 0, 0, 0);
                              for (const auto& [text, name] : {std::pair{l.files(), "exportFiles"},
                                                               std::pair{l.packs(), "exportPacks"},
                                                               std::pair{l.templates(), "exportTemplates"}}) {
                                auto* box = new QCheckBox(text, body);
                                box->setObjectName(QLatin1String(name));
                                box->setChecked(true);
                                column->addWidget(box);
                              }
                              auto* progress = new QProgressBar(body);
                              progress->setObjectName(QStringLiteral("exportAllProgress"));
                              progress->setTextVisible(false);
                              progress->hide();
                              column->addWidget(progress);
                              return body;
                            }),
      fileSystem_(fileSystem) {
  setObjectName(QStringLiteral("exportAllDialog"));
  files_ = findChild<QCheckBox*>(QStringLiteral("exportFiles"));
  packs_ = findChild<QCheckBox*>(QStringLiteral("exportPacks"));
  templates_ = findChild<QCheckBox*>(QStringLiteral("exportTemplates"));
  progress_ = findChild<QProgressBar*>(QStringLiteral("exportAllProgress"));
  cancel_ = findChild<QPushButton*>(QStringLiteral("exportAllCancel"));
  export_ = findChild<QPushButton*>(QStringLiteral("exportAllExport"));
  connect(cancel_, &QPushButton::clicked, this, [this] {
    if (!exporting_) reject();
  });
  connect(export_, &QPushButton::clicked, this, &ExportAllDialog::startExport);
}

// No value means idle, a negative value means busy with an unknown amount done, and 0 to 1 is the
// fraction done.
void ExportAllDialog::setProgress(std::optional<double> progress) {
  exporting_ = progress.has_value();
  for (QWidget* control : std::initializer_list<QWidget*>{files_, packs_, templates_, cancel_, export_})
    control->setEnabled(!exporting_);
  progress_->setVisible(exporting_);
  if (!progress || *progress < 0) {
    // An empty range makes QProgressBar show a moving busy indicator instead of a share.
    progress_->setRange(0, 0);
  } else {
    progress_->setRange(0, 1000);
    // The bar counts in thousandths, so 0.425 becomes 425 of 1000.
    progress_->setValue(int(*progress * 1000));
  }
}

void ExportAllDialog::startExport() {
  // The method is public, so the disabled button alone does not keep a second export from
  // starting.
  if (exporting_) return;
  // Nothing chosen: nothing to do, and the dialog stays.
  if (!files_->isChecked() && !packs_->isChecked() && !templates_->isChecked()) return;
  detach(runExport(this, &fileSystem_), QStringLiteral("Export all files"));
}

// Static, with the dialog as a parameter: parameters are kept in the coroutine frame, whereas a
// plain this could dangle after a wait. The file system is a bare pointer and must outlive the
// export.
QCoro::Task<> ExportAllDialog::runExport(QPointer<ExportAllDialog> self, QuilletFileSystem* fileSystem) {
  self->setProgress(-1.0);
  DataArchiveOptions options;
  options.documents = self->files_->isChecked();
  options.packs = self->packs_->isChecked();
  options.templates = self->templates_->isChecked();
  // Progress can still be reported after the dialog is gone, hence the check on each call.
  options.onProgress = [self](double fraction) {
    if (self) self->setProgress(fraction);
  };
  QByteArray zip;
  try {
    auto creating = createQuilletDataArchive(*fileSystem, options);
    zip = co_await creating;
  } catch (const std::exception& e) {
    if (!self) co_return;
    // Back to idle: the controls work again with the choices as they were, so the user can retry.
    self->setProgress(std::nullopt);
    showSnackBar(self, QString::fromUtf8(e.what()), 4000);
    co_return;
  }
  if (!self) co_return;
  // Read before accept(), since the dialog may not survive its closing and the save step needs a
  // widget to belong to.
  QPointer<QWidget> owner(self->parentWidget());
  self->exporting_ = false;
  self->accept();
  if (!owner) co_return;
  try {
    auto saving = exportZip(owner, std::move(zip));
    co_await saving;
  } catch (const std::exception& e) {
    // The dialog has closed by now, so a failed save is reported on its former parent.
    if (owner) showSnackBar(owner, QString::fromUtf8(e.what()), 4000);
  }
}

}  // namespace quillet
