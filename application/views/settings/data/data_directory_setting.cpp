/*
 * Moves the data directory to another place and shows the current one in a settings row. Both the
 * tap and the reset button lead to runMove, which settles the target and hands it to
 * changeDataDirectoryPath. That asks for confirmation, moves the directory and stores the path
 * last, so the setting does not run ahead of the files. Errors travel back to runMove as
 * exceptions and end in an alert. An empty path stands for the default directory.
 */
#include <application/views/settings/data/data_directory_setting.h>

#include <application/cubits/settings/quillet_settings.h>
#include <application/cubits/settings/settings_cubit.h>
#include <application/i18n/app_localizations.h>
#include <application/renderers/visualizer/icon_font.h>
#include <application/renderers/visualizer/icon_glyph.h>
#include <application/services/quillet_file_system.h>
#include <application/views/settings/connection/connection_alerts.h>
#include <application/views/settings/settings_environment.h>
#include <async_state/async/detach.h>
#include <material_vireo/look/vireo_theme.h>
#include <material_vireo/widgets/kit_icons.h>
#include <material_vireo/widgets/kit_texts.h>
#include <material_vireo/widgets/list_tile.h>
#include <application/services/typed_file_systems.h>
#include <tov_sysapi/files/system_file_dialogs.h>

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

namespace quillet {

namespace {

// Brings paths to one spelling for comparison: "/a/b/../c/" becomes "/a/c". This works on the text
// alone, so symbolic links are not resolved.
QString cleaned(const QString& path) { return QDir::cleanPath(QDir::fromNativeSeparators(path)); }

// Without a value in `chosen` the user is asked for a folder. An empty string is a value and means
// the default directory, so the reset button opens no folder dialog.
QCoro::Task<> runMove(QPointer<DataDirectoryTile> self, std::optional<QString> chosen) {
  const SettingsEnvironment* environment = settingsEnvironmentOf(self);
  if (!environment || !environment->fileSystem || !environment->settings) co_return;
  QuilletFileSystem* fileSystem = environment->fileSystem;
  SettingsCubit* settings = environment->settings;
  QString target;
  std::optional<QString> failure;
  try {
    if (chosen) {
      target = *chosen;
    } else {
      SystemFileDialogs dialogs;
      auto picking = dialogs.getDirectoryPath();
      const std::optional<QString> picked = co_await picking;
      // Ends quietly when the picker was cancelled or the row was destroyed meanwhile.
      if (!picked || !self) co_return;
      target = *picked;
    }
    auto moving = changeDataDirectoryPath(self, *fileSystem, *settings, target);
    const DataDirectoryMove moved = co_await moving;
    (void)moved;
  } catch (const std::exception& e) {
    // co_await is not allowed inside a catch block, so the text is kept and the alert is shown
    // after it.
    failure = QString::fromUtf8(e.what());
  }
  if (!failure || !self) co_return;
  // Also when going back to the default: a move that failed is never silent.
  co_await showConnectionAlert(self, {.title = AppLocalizations::of(self).error(),
                                      .text = *failure,
                                      .yes = KitTexts::ok(),
                                      .objectName = "dataDirectoryError"});
}

}  // namespace

// Suspends several times, so both references must stay valid until it finishes; the path is taken
// by value for the same reason.
QCoro::Task<DataDirectoryMove> changeDataDirectoryPath(QWidget* context, QuilletFileSystem& fileSystem,
                                                       SettingsCubit& settings, QString newPath) {
  QPointer<QWidget> shown(context);
  const AppLocalizations& l = AppLocalizations::of(context);
  const QString defaultDirectory = fileSystem.getQuilletDirectory(false);
  QString old = settings.state().documentPath();
  // An empty setting is resolved to the real directory, which the warning shows and the move
  // starts from.
  if (old.isEmpty()) old = defaultDirectory;
  const QString target = newPath.isEmpty() ? defaultDirectory : newPath;
  auto asking = showConnectionAlert(context, {.title = l.warning(),
                                              .text = l.changeDataDirectoryWarningContent(),
                                              .detail = old + QStringLiteral("\n→ ") + target,
                                              .yes = QStringLiteral("Continue"),
                                              .no = KitTexts::cancel(),
                                              .objectName = "dataDirectoryWarning"});
  const bool confirmed = co_await asking;
  // A context widget that vanished during the question counts as a cancel, even if the user
  // agreed.
  if (!confirmed || !shown) co_return DataDirectoryMove::cancelled;
  // Compared in cleaned form, so a trailing slash or another separator does not make the same
  // directory look new.
  if (cleaned(old) == cleaned(target)) co_return DataDirectoryMove::unchanged;
  DataDirectoryMove result = DataDirectoryMove::moved;
  if (QFileInfo::exists(old)) {
    auto moving = fileSystem.buildDocumentSystem()->moveAbsolute(old, target);
    const bool moved = co_await moving;
    // A move that reports false leaves the stored path alone, just as an exception does.
    if (!moved) co_return DataDirectoryMove::unchanged;
  } else {
    // Nothing to move: the new place is taken as it is.
    result = DataDirectoryMove::pointedOnly;
  }
  // Stores `newPath`, not `target`: the default stays recorded as an empty path, which refresh
  // recognises, instead of being fixed to its present location.
  auto storing = settings.changeDocumentPath(newPath);
  co_await storing;
  co_return result;
}

DataDirectoryTile::DataDirectoryTile(const QuilletSettings& settings, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("dataDirectory"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  tile_ = new VireoListTile(AppLocalizations::of(parent).dataDirectory(), this);
  tile_->setLeadingIcon(
      iconOf(iconGlyph("storage.folder"), VireoTheme::of(parent).scheme.onSurfaceVariant, 24, QStringLiteral("D")));
  reset_ = new QToolButton(tile_);
  reset_->setObjectName(QStringLiteral("dataDirectoryReset"));
  reset_->setAutoRaise(true);
  reset_->setToolTip(AppLocalizations::of(parent).defaultPath());
  reset_->setIcon(KitIcons::icon(KitIcons::Glyph::reset, VireoTheme::of(parent).scheme.onSurfaceVariant));
  tile_->setTrailing(reset_);
  column->addWidget(tile_);
  connect(tile_, &VireoListTile::tapped, this, &DataDirectoryTile::chooseDirectory);
  // The empty path asks for the default directory.
  connect(reset_, &QToolButton::clicked, this, [this] { moveTo(QString()); });
  refresh(settings);
}

void DataDirectoryTile::refresh(const QuilletSettings& settings) {
  const AppLocalizations& l = AppLocalizations::of(this);
  const SettingsEnvironment* environment = settingsEnvironmentOf(this);
  if (settings.documentPath().isEmpty()) {
    tile_->setSubtitle(l.defaultPath());
  } else {
    // Prefers the directory reported by the file system and falls back to the stored text where
    // the environment has none.
    tile_->setSubtitle(environment && environment->fileSystem ? environment->fileSystem->getQuilletDirectory()
                                                              : settings.documentPath());
  }
  // With the default in use there is nothing to reset.
  reset_->setVisible(!settings.documentPath().isEmpty());
}

void DataDirectoryTile::chooseDirectory() { detach(runMove(this, std::nullopt), QStringLiteral("Change the data directory")); }

void DataDirectoryTile::moveTo(QString path) {
  detach(runMove(this, std::move(path)), QStringLiteral("Change the data directory"));
}

}  // namespace quillet
