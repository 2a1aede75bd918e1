/*
 * Builds the settings page for sync mode, backups, the data directory, the default file name,
 * templates, packs, and export, restore and reset of the settings. One page node is made on the
 * first request and shared, so its callbacks take the context when they run and store none. The
 * action rows look up the SettingsEnvironment through environmentOrSay when tapped, then open a
 * dialog or start a coroutine. Those coroutines hold their row in a QPointer and test it before
 * touching it after a wait, because the settings window can close in the meantime.
 */
#include <application/views/settings/pages/page_entries.h>

#include <application/dialogs/packs/packs_dialog.h>
#include <application/dialogs/templates/template_dialog.h>
#include <application/renderers/visualizer/icon_font.h>
#include <application/views/navigation/open_new_document.h>
#include <application/renderers/visualizer/icon_glyph.h>
#include <application/views/settings/connection/connection_alerts.h>
#include <application/views/settings/data/backup_settings.h>
#include <application/views/settings/data/data_directory_setting.h>
#include <application/views/settings/data/export_all_dialog.h>
#include <application/views/settings/pages/settings_pages.h>
#include <application/views/settings/settings_environment.h>
#include <application/views/settings/settings_icons.h>
#include <application/widgets/files/file_name_pattern_field.h>
#include <async_state/async/detach.h>
#include <material_vireo/l10n/vireo_localizations.h>
#include <material_vireo/look/vireo_theme.h>
#include <material_vireo/settings/settings_vireo_dialog.h>
#include <material_vireo/widgets/kit_icons.h>
#include <material_vireo/widgets/kit_texts.h>
#include <material_vireo/widgets/list_tile.h>
#include <material_vireo/widgets/snack_bar.h>
#include <tov_sysapi/api/export_file.h>
#include <tov_sysapi/files/system_file_dialogs.h>

#include <QPointer>
#include <QTimer>
#include <QStringDecoder>
#include <QToolButton>

namespace quillet {

namespace {

using S = QuilletSettings;

// A settings file larger than this is no settings file.
constexpr qint64 kMaxSettingsFileBytes = qint64(16) << 20;

// The switch has no default, so a compiler that checks enum switches can point here when a
// SyncMode is added. A value outside the three enumerators gives an empty name.
QString syncModeName(SettingsVireoContext context, const SyncMode& mode) {
  const AppLocalizations& l = settingsMessages(context);
  switch (mode) {
    case SyncMode::always: return l.always();
    case SyncMode::noMobile: return l.noMobile();
    case SyncMode::manual: return l.manual();
  }
  return {};
}

// Goes through the same three modes as syncModeName, so a new mode needs a case in both.
QString syncModeDescription(SettingsVireoContext context, const SyncMode& mode) {
  const AppLocalizations& l = settingsMessages(context);
  switch (mode) {
    case SyncMode::always: return l.syncModeAlwaysDescription();
    case SyncMode::noMobile: return l.syncModeNoMobileDescription();
    case SyncMode::manual: return l.syncModeManualDescription();
  }
  return {};
}

// A row made of a widget of its own that follows each record.
template <class Row>
std::shared_ptr<SettingsVireoCustomSetting<S>> rowEntry(SettingsMessage title) {
  // Row must be constructible from (settings, context) and have a refresh(settings) method. The
  // builder makes the widget once, and later records reach it through refresh, which keeps the
  // widget and whatever state it holds.
  auto entry = settingsEntry<SettingsVireoCustomSetting<S>>(title);
  entry->builder = [](SettingsVireoContext context, const S& settings) -> QWidget* { return new Row(settings, context); };
  // The update callback gets a plain QWidget, so the cast checks the type; a widget that is not a
  // Row is left alone.
  entry->update = [](QWidget* row, SettingsVireoContext, const S& settings) {
    if (auto* shown = dynamic_cast<Row*>(row)) shown->refresh(settings);
  };
  return entry;
}

// Asks for a new pattern, starting from the current one, and stores the answer through the cubit.
// Both arguments are taken by value, so they live in the coroutine frame while the dialog is open.
QCoro::Task<> changeFileName(QPointer<QWidget> row, QString current) {
  auto asking = showFileNamePatternDialog(row, current, settingsMessages(row).defaultFileName(), false);
  const std::optional<QString> pattern = co_await asking;
  // No value means no pattern was chosen. The row is tested as well, since it may have been
  // destroyed while the dialog was open and changeSettings needs it as its context.
  if (!pattern || !row) co_return;
  const QString chosen = *pattern;
  changeSettings(row, QStringLiteral("Change the default file name"),
                 [chosen](SettingsCubit& cubit) { return cubit.changeDefaultFileName(chosen); });
}

// "Default file name": the pattern, a tap that edits it and a reset while
// it is not "{date}".
class DefaultFileNameTile : public VireoListTile {
 public:
  // The order matters at the end: refresh shows or hides reset_, so the button has to exist before
  // refresh is called.
  DefaultFileNameTile(const S& settings, QWidget* parent) : VireoListTile(settingsMessages(parent).defaultFileName(), parent) {
    setObjectName(QStringLiteral("defaultFileName"));
    setLeadingIcon(iconOf(iconGlyph("storage.fileName"), VireoTheme::of(parent).scheme.onSurfaceVariant, 24,
                          QStringLiteral("F")));
    reset_ = new QToolButton(this);
    reset_->setObjectName(QStringLiteral("defaultFileNameReset"));
    reset_->setAutoRaise(true);
    reset_->setToolTip(VireoLocalizations::of(parent).reset());
    reset_->setIcon(KitIcons::icon(KitIcons::Glyph::reset, VireoTheme::of(parent).scheme.onSurfaceVariant));
    setTrailing(reset_);
    // Writes the literal "{date}" through the cubit and leaves the tile as it is; the button
    // disappears when refresh receives the changed settings.
    connect(reset_, &QToolButton::clicked, this, [this] {
      changeSettings(this, QStringLiteral("Reset the default file name"),
                     [](SettingsCubit& cubit) { return cubit.changeDefaultFileName(QStringLiteral("{date}")); });
    });
    // The pattern is read at the moment of the tap, so the dialog starts from the last refreshed
    // value and not from the one the tile was built with.
    connect(this, &VireoListTile::tapped, this,
            [this] { detach(changeFileName(this, pattern_), QStringLiteral("Change the default file name")); });
    refresh(settings);
  }
  // Called from the constructor and again by the update callback of rowEntry. With "{date}" the
  // reset button is hidden; with "{date} notes" it is shown, because the comparison is exact.
  void refresh(const S& settings) {
    pattern_ = settings.defaultFileName();
    setSubtitle(pattern_);
    reset_->setVisible(pattern_ != QStringLiteral("{date}"));
  }

 private:
  QToolButton* reset_;
  // The pattern last given to refresh, kept because a tap passes it to the dialog as the starting
  // value.
  QString pattern_;
};

std::shared_ptr<SettingsVireoActionSetting<S>> actionEntry(SettingsMessage title,
                                                           std::function<void(SettingsVireoContext)> tap) {
  auto entry = settingsEntry<SettingsVireoActionSetting<S>>(title);
  entry->onTap = std::move(tap);
  return entry;
}

// Asks the cubit for the settings as text and hands them to exportFile as UTF-8 JSON. The cubit is
// a plain pointer and must outlive the wait; the row may go, in which case the title is empty and
// an error is not shown.
QCoro::Task<> exportSettingsFile(QPointer<QWidget> row, SettingsCubit* cubit) {
  try {
    auto exporting = cubit->exportSettings();
    const QString text = co_await exporting;
    auto saving = exportFile({.bytes = text.toUtf8(),
                              .fileName = QStringLiteral("settings"),
                              .title = row ? settingsMessages(row).exportSettingsToFile() : QString(),
                              .mimeType = QStringLiteral("application/json"),
                              .uti = QStringLiteral("public.json"),
                              .fileExtension = QStringLiteral("json")});
    co_await saving;
  } catch (const std::exception& e) {
    if (row) showSnackBar(row, QString::fromUtf8(e.what()), 4000);
  }
}

// Picks a JSON file, reads it, decodes it strictly and passes the text to the cubit. Each step can
// end the import: no file chosen, a read that throws, bytes that are not UTF-8, or an exception
// from importSettings.
QCoro::Task<> importSettingsFile(QPointer<QWidget> row, SettingsCubit* cubit) {
  QString message;
  try {
    SystemFileDialogs dialogs;
    auto picking = dialogs.pickFile({QStringLiteral("json")});
    const std::optional<SelectedFile> file = co_await picking;
    if (!file || !row) co_return;
    // The limit passed on is 16 << 20 = 16,777,216 bytes, so a wrongly picked huge file is not
    // meant to be loaded whole.
    auto reading = file->readAsBytes(kMaxSettingsFileBytes);
    const QByteArray bytes = co_await reading;
    // Stateless makes the decoder report a sequence cut off at the end of the data as an error;
    // otherwise it would wait for more bytes in a next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode returns a lazy object, and the conversion to QString does the work. Keep the explicit
    // type: with auto, hasError below would be asked before anything was decoded.
    const QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
      if (row) showSnackBar(row, settingsMessages(row).settingsFileNotUtf8(), 4000);
      co_return;
    }
    // The row is not needed from here on, so the import goes ahead even if the window was closed
    // during the read; only the error message needs it.
    auto importing = cubit->importSettings(text);
    co_await importing;
  } catch (const std::exception& e) {
    message = QString::fromUtf8(e.what());
  }
  if (!message.isEmpty() && row) showSnackBar(row, message, 4000);
}

// resetShortcuts is taken by value, so the coroutine owns its copy while the question is open and
// does not depend on the environment it came from.
QCoro::Task<> resetAll(QPointer<QWidget> row, SettingsCubit* cubit, std::function<QCoro::Task<>()> resetShortcuts) {
  const AppLocalizations& l = settingsMessages(row);
  auto asking = showConnectionAlert(row, {.title = l.resetAllSettings(),
                                          .text = l.reallyReset(),
                                          .yes = VireoLocalizations::of(row).reset(),
                                          .no = KitTexts::cancel(),
                                          .objectName = "resetAllSettings"});
  const bool confirmed = co_await asking;
  // Nothing has been changed up to here, so declining or closing the window leaves the settings as
  // they were.
  if (!confirmed || !row) co_return;
  try {
    auto resetting = cubit->resetAllSettings();
    // The function may be empty, and calling an empty std::function throws, hence the test. The
    // task of the settings reset is created before the shortcuts are awaited and is itself awaited
    // last.
    if (resetShortcuts) {
      auto shortcuts = resetShortcuts();
      co_await shortcuts;
    }
    co_await resetting;
  } catch (const std::exception& e) {
    if (row) showSnackBar(row, QString::fromUtf8(e.what()), 4000);
  }
}

// Resets the settings of this page only, after a confirmation; resetAll above covers all settings
// and the shortcuts.
QCoro::Task<> resetPage(QPointer<QWidget> context) {
  const AppLocalizations& l = settingsMessages(context);
  // The reset also forgets where the data lies and which connection gets
  // the backups, so it asks first.
  auto asking = showConnectionAlert(context, {.title = VireoLocalizations::of(context).reset(),
                                              .text = l.reallyReset(),
                                              .yes = VireoLocalizations::of(context).reset(),
                                              .no = KitTexts::cancel(),
                                              .objectName = "resetDataPage"});
  const bool confirmed = co_await asking;
  if (!confirmed || !context) co_return;
  // Starts from the current settings and takes seven values from the defaults, so settings of
  // other pages survive. A setting newly added to this page must be added to this chain too, or
  // the page's reset will skip it.
  resetSettingsPage(context, [](const S& current, const S& defaults) {
    return current.withSyncMode(defaults.syncMode())
        .withAutomaticBackup(defaults.automaticBackup())
        .withBackupRemote(defaults.backupRemote())
        .withBackupIntervalMinutes(defaults.backupIntervalMinutes())
        .withLastBackup(defaults.lastBackup())
        .withDocumentPath(defaults.documentPath())
        .withDefaultFileName(defaults.defaultFileName());
  });
}

// Returns an environment only if its settings and fileSystem are both set, so callers may
// dereference those two after a null test. Its other members are not checked here. On null the
// user has already been told, and the caller just returns.
SettingsEnvironment const* environmentOrSay(SettingsVireoContext context) {
  const SettingsEnvironment* environment = settingsEnvironmentOf(context);
  if (!environment || !environment->settings || !environment->fileSystem) {
    showSnackBar(context, QStringLiteral("The data cannot be changed in this window."), 4000);
    return nullptr;
  }
  return environment;
}

std::shared_ptr<SettingsPageNode> buildDataSettingsPage() {
  auto page = std::make_shared<SettingsPageNode>();
  page->titleBuilder = settingsMessage(&AppLocalizations::data);
  page->icon = settingsIcon(SettingsGlyph::data);
  page->appBarBuilder = quilletSettingsAppBar;

  SettingsVireoSection<S> storage;
  // The list gives the modes offered; syncModeName and syncModeDescription supply the texts for
  // each of them.
  auto syncMode = choiceEntry<SyncMode>(&AppLocalizations::syncMode, nullptr,
                                        {SyncMode::always, SyncMode::noMobile, SyncMode::manual},
                                        [](const S& s) { return s.syncMode(); }, &SettingsCubit::changeSyncMode,
                                        syncModeName);
  syncMode->optionDescription = syncModeDescription;
  storage.settings.push_back(syncMode);
  storage.settings.push_back(rowEntry<BackupSettingsView>(&AppLocalizations::backup));
  storage.settings.push_back(rowEntry<DataDirectoryTile>(&AppLocalizations::dataDirectory));
  storage.settings.push_back(rowEntry<DefaultFileNameTile>(&AppLocalizations::defaultFileName));
  storage.settings.push_back(actionEntry(&AppLocalizations::templates, [](SettingsVireoContext context) {
    const SettingsEnvironment* environment = environmentOrSay(context);
    if (!environment) return;
    // Settings shown as a dialog would cover the new document: it closes
    // once the route is taken (later, as the template dialog is its child).
    QPointer<QWidget> settingsWindow = context->window();
    // Wraps the router's opener: the route is taken first, then the settings window is closed from
    // the event loop.
    RouteOpener open = [settingsWindow, go = routeOpener(environment->router)](const QString& location,
                                                                               std::any extra, bool replace) {
      go(location, std::move(extra), replace);
      // The window is tested because taking the route may already have destroyed it. It is also
      // the timer's context object, so the call is dropped if the window dies before the timer
      // fires.
      if (settingsWindow)
        QTimer::singleShot(0, settingsWindow, [settingsWindow] { SettingsVireoDialog::closeOf(settingsWindow); });
    };
    showTemplateDialog(context->window(), {.settings = environment->settings,
                                           .fileSystem = environment->fileSystem,
                                           .navigate = std::move(open)});
  }));
  storage.settings.push_back(actionEntry(&AppLocalizations::packs, [](SettingsVireoContext context) {
    const SettingsEnvironment* environment = environmentOrSay(context);
    if (!environment) return;
    // Outside a document: only the stored packs.
    openPacksDialog(context->window(),
                    {.hideDocumentActions = true,
                     .context = {.fileSystem = environment->fileSystem, .fonts = environment->fonts}});
  }));
  storage.settings.push_back(actionEntry(&AppLocalizations::exportAllFiles, [](SettingsVireoContext context) {
    const SettingsEnvironment* environment = environmentOrSay(context);
    if (!environment) return;
    auto* dialog = new ExportAllDialog(context->window(), *environment->fileSystem);
    // open() returns at once and no pointer to the dialog is kept, so the dialog has to delete
    // itself when closed.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->open();
  }));
  page->sections.add(QStringLiteral("storage"), storage);

  SettingsVireoSection<S> settingsSection;
  settingsSection.settings.push_back(actionEntry(&AppLocalizations::restoreSettingsFromFile, [](SettingsVireoContext context) {
    const SettingsEnvironment* environment = environmentOrSay(context);
    // The context becomes a QPointer parameter of the coroutine, which goes on after this callback
    // has returned; the same holds for the export and reset rows below.
    if (environment) detach(importSettingsFile(context, environment->settings), QStringLiteral("Restore settings"));
  }));
  settingsSection.settings.push_back(actionEntry(&AppLocalizations::exportSettingsToFile, [](SettingsVireoContext context) {
    const SettingsEnvironment* environment = environmentOrSay(context);
    if (environment) detach(exportSettingsFile(context, environment->settings), QStringLiteral("Export settings"));
  }));
  settingsSection.settings.push_back(actionEntry(&AppLocalizations::resetAllSettings, [](SettingsVireoContext context) {
    const SettingsEnvironment* environment = environmentOrSay(context);
    if (environment)
      detach(resetAll(context, environment->settings, environment->resetShortcuts), QStringLiteral("Reset all settings"));
  }));
  page->sections.add(QStringLiteral("settings"), settingsSection);

  // The settings passed in are ignored: the user may take a while to confirm, and resetPage works
  // on the current values that its callback receives afterwards.
  page->onReset = [](SettingsVireoContext context, const S&) {
    detach(resetPage(context), QStringLiteral("Reset the data page"));
  };
  return page;
}

}  // namespace

// The static is initialised on the first call, and later calls return the same node. Anything
// stored in the node is therefore shared by every window that shows the page.
std::shared_ptr<SettingsPageNode> dataSettingsPage() {
  static const std::shared_ptr<SettingsPageNode> page = buildDataSettingsPage();
  return page;
}

}  // namespace quillet
