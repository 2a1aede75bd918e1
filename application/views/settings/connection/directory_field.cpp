/*
 * Lays out a labelled line edit for a folder path, with an optional button that opens the system
 * folder dialog. A click starts a detached coroutine that waits for the dialog and writes the
 * result into the edit. The path is neither checked nor stored here; whoever owns the form reads
 * it from the edit.
 */
#include <application/views/settings/connection/directory_field.h>

#include <application/i18n/app_localizations.h>
#include <application/renderers/visualizer/icon_font.h>
#include <application/renderers/visualizer/icon_glyph.h>
#include <async_state/async/detach.h>
#include <material_vireo/look/vireo_theme.h>
#include <material_vireo/widgets/list_tile.h>
#include <tov_sysapi/files/system_file_dialogs.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

namespace quillet {

namespace {

QCoro::Task<> pickInto(QPointer<QLineEdit> field) {
  std::optional<QString> chosen;
  try {
    SystemFileDialogs dialogs;
    auto picking = dialogs.getDirectoryPath();
    chosen = co_await picking;
  } catch (const std::exception&) {
    // A dialog that throws is treated like a cancelled one: no choice, and the field keeps its
    // text.
    chosen.reset();
  }
  // The form may be destroyed while the dialog is open, which turns the QPointer null.
  if (chosen && field) field->setText(*chosen);
}

}  // namespace

DirectoryField::DirectoryField(const QString& label, const QString& help, bool picker, QWidget* parent)
    : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 4, 0, 4);
  column->setSpacing(2);
  auto* top = new QHBoxLayout;
  top->addWidget(new QLabel(label, this), 1);
  top->addWidget(VireoListTile::helpButtonFor(label, help, this));
  column->addLayout(top);
  auto* row = new QHBoxLayout;
  field_ = new QLineEdit(this);
  row->addWidget(field_, 1);
  if (picker) {
    pick_ = new QToolButton(this);
    pick_->setObjectName(QStringLiteral("directoryPick"));
    pick_->setAutoRaise(true);
    pick_->setToolTip(AppLocalizations::of(parent).directory());
    pick_->setIcon(iconOf(iconGlyph("storage.folder"), VireoTheme::of(parent).scheme.onSurfaceVariant, 24,
                          QStringLiteral("D")));
    QPointer<QLineEdit> target(field_);
    connect(pick_, &QToolButton::clicked, this, [target] { detach(pickInto(target), QStringLiteral("Pick a folder")); });
    row->addWidget(pick_);
  }
  column->addLayout(row);
}

}  // namespace quillet
