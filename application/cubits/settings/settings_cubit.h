#pragma once

#include <application/cubits/settings/quillet_settings.h>
#include <application/cubits/settings/settings_window.h>
#include <async_state/core/subscription.h>
#include <async_state/state/holder.h>

#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace quillet {

class PackageVersion;
class PreferencesStore;

// A change reached a settings holder after it was closed.
class SettingsClosedError : public std::logic_error {
 public:
  SettingsClosedError();
};

// A connection with that identifier exists already; nothing was changed.
class ConnectionAlreadyExistsError : public std::invalid_argument {
 public:
  ConnectionAlreadyExistsError();
};

// Where a WebDAV connection's login password goes: the credential store,
// or memory for this run only.
enum class PasswordKeeping { stored, thisRunOnly };

// The one holder of the application's settings for the whole run. Every
// change builds a new record from the current one, emits it (listeners hear of
// it unless it equals the current record, the first emission excepted) and
// starts a save of the whole record, whose task it returns; the caller may
// await it or detach it. UI thread only.
class SettingsCubit {
 public:
  using Listener = std::function<void(const QuilletSettings&)>;
  using ResetFunction = std::function<QuilletSettings(const QuilletSettings& current, const QuilletSettings& defaults)>;

  // Writes nothing. The store, window and package information outlive the holder.
  SettingsCubit(QuilletSettings initial, PreferencesStore& prefs, SettingsWindow& window, PackageVersion& package);

  const QuilletSettings& state() const { return holder_.state(); }
  [[nodiscard]] Subscription subscribe(Listener listener) { return holder_.subscribe(std::move(listener)); }
  bool hasEmitted() const { return *emitted_; }
  bool isClosed() const { return holder_.isClosed(); }
  void close() { holder_.close(); }

  // Writes the current record whole; fails with the store's error.
  QCoro::Task<> save();

  QCoro::Task<> resetSettings(ResetFunction reset);
  // Keeps the recent history and the storage connections.
  QCoro::Task<> resetAllSettings();
  QCoro::Task<> addFlag(QString flag);
  QCoro::Task<> removeFlag(QString flag);
  QCoro::Task<> resetFlags();
  QCoro::Task<> updateLastVersion();
  // Plain inequality with lastVersion: an older running version counts too.
  QCoro::Task<bool> hasNewerVersion();
  QCoro::Task<> changeBannerVisibility(BannerVisibility visibility);
  QCoro::Task<> changeShowVerboseLogs(bool show);

  // The settings file of the current record (the stored language, not a temporary one).
  QCoro::Task<QString> exportSettings();
  // Replaces every field but the history and the connections by the file's,
  // then saves. Never throws at the call: a bad file fails the task with a
  // JsonFormatError "Invalid settings file: ..." and changes nothing.
  QCoro::Task<> importSettings(QString text);

  // Recent files, starred locations and favourites.
  // Puts the location first; nothing happens when it already is first.
  QCoro::Task<> addRecentHistory(AssetLocation location);
  // Drops the entries of the location's connection at or below its path.
  QCoro::Task<> removeRecentHistory(AssetLocation location);
  // Points every reference to the moved file or folder at its new place;
  // nothing happens when nothing refers to it.
  QCoro::Task<> moveAssetReferences(AssetLocation from, AssetLocation to, bool directory = false);
  // Saves also when the location's connection is unknown.
  QCoro::Task<> toggleStarred(AssetLocation location);
  QCoro::Task<> changeDefaultTemplate(QString name);
  QCoro::Task<> toggleFavoriteTemplate(FavoriteLocation location);
  QCoro::Task<> toggleFavoriteTool(PackAssetLocation location);

  // Input, gestures and the camera; values are stored as given.
  QCoro::Task<> changePanGestureSensitivity(double value);
  QCoro::Task<> changeZoomGestureSensitivity(double value);
  QCoro::Task<> changeRotationGestureSensitivity(double value);
  QCoro::Task<> changeTouchSensitivity(double value);
  QCoro::Task<> changeSelectSensitivity(double value);
  QCoro::Task<> changeScrollPanSensitivity(double value);
  QCoro::Task<> changeRotationStep(double degrees);
  QCoro::Task<> changeZoomStep(double value);
  QCoro::Task<> changeUseCalibratedZoom(bool value);
  // The zoom at which the display shows canvas units at their physical size,
  // within 0.1..10 (InvalidArgumentError "zoom" otherwise, before any change);
  // none forgets the display.
  QCoro::Task<> changeDisplayCalibration(QString displayKey, std::optional<double> zoom);
  // Writes only its own key ("pen_only_input"), removed for none (automatic).
  QCoro::Task<> changePenOnlyInput(std::optional<bool> value);
  QCoro::Task<> changeShowPenOnlyToggle(bool value);
  QCoro::Task<> changeInputGestures(bool value);
  QCoro::Task<> changeMoveOnGesture(bool value);
  QCoro::Task<> changeRotateOnGesture(bool value);
  QCoro::Task<> changeIgnorePressure(IgnorePressure value);
  QCoro::Task<> changeHideCursorWhileDrawing(bool value);
  QCoro::Task<> changeInputConfiguration(InputConfiguration value);
  QCoro::Task<> changeLimitViewportPositive(bool value);
  // none removes the limit.
  QCoro::Task<> changeLimitViewportMultiplier(std::optional<double> value);

  // Editor behaviour, saving, collaboration and colours.
  QCoro::Task<> changeImageScale(double scale);
  QCoro::Task<> changeSpreadPages(bool value);
  QCoro::Task<> changeBringMovedElementsToFront(bool value);
  QCoro::Task<> changeRenderResolution(RenderResolution value);
  QCoro::Task<> changeStartInFullScreen(bool value);
  QCoro::Task<> changeStartupBehavior(StartupBehavior value);
  // none: automatic with a save button. delayed is stored as given.
  QCoro::Task<> changeAutosave(std::optional<bool> autosave, bool delayed = false);
  // Bounded to 1..3600.
  QCoro::Task<> changeAutosaveDelaySeconds(std::int64_t seconds);
  // Trimmed; an empty pattern is stored as "{date}".
  QCoro::Task<> changeDefaultFileName(QString pattern);
  QCoro::Task<> changeDocumentStatePersistence(DocumentStatePersistenceSettings value);
  QCoro::Task<> changeCollaborationSettings(CollaborationSettings value);
  QCoro::Task<> changeSelectedPalette(std::optional<PackAssetLocation> palette);
  // Newest first; at most one older colour drops out.
  QCoro::Task<> addRecentColors(std::int64_t argb);

  // The editor's layout and the file list.
  QCoro::Task<> changeToolbarPosition(ToolbarPosition value);
  QCoro::Task<> changeToolbarSize(ToolbarSize value);
  // At least one row, as when the record is read; no upper bound.
  QCoro::Task<> changeToolbarRows(std::int64_t rows);
  QCoro::Task<> changeSimpleToolbarVisibility(SimpleToolbarVisibility value);
  QCoro::Task<> changeOptionsPanelPosition(OptionsPanelPosition value);
  QCoro::Task<> changePropertyPosition(ZoomPosition value);
  QCoro::Task<> changeNavigationRail(bool value);
  QCoro::Task<> changeNavigatorPosition(NavigatorPosition value);
  QCoro::Task<> changeShowNavigatorPreviews(bool value);
  QCoro::Task<> changeCameraControlsVisibility(CameraControlsVisibility value);
  QCoro::Task<> changeZoomPosition(ZoomPosition value);
  QCoro::Task<> changeZoomPanelControls(ZoomPanelControls value);
  QCoro::Task<> changeRotationDisplay(RotationDisplay value);
  QCoro::Task<> changeShowThumbnails(bool value);
  QCoro::Task<> changeHideExtension(bool value);
  QCoro::Task<> changeSortBy(SortBy value);
  QCoro::Task<> changeSortOrder(SortOrder value);
  QCoro::Task<> changeGridView(bool value);
  QCoro::Task<> toggleGridView();

  // Storage connections, sync and backups. Connection passwords live only in
  // the credential store; where it fails, the operation fails and says so.
  // Refuses an identifier in use (ConnectionAlreadyExistsError). A WebDAV
  // connection is added only once its login password is stored, or, with
  // thisRunOnly (a desktop without a keyring, as the user chose), kept in
  // memory for this run; never anywhere on disk in the clear.
  QCoro::Task<> addRemote(ExternalStorage connection, QString password,
                          PasswordKeeping keeping = PasswordKeeping::stored);
  // Gives the connection another name, keeping its place, roles, recent files
  // and favourite templates, and moves its passwords to the new identifier.
  QCoro::Task<> renameRemote(QString identifier, QString name);
  // Deletes a WebDAV connection's login and document encryption passwords
  // first (a failure changes nothing), then the connection and its roles.
  QCoro::Task<> deleteRemote(QString identifier);
  QCoro::Task<> setDefaultRemote(QString identifier);
  // Ignored for an unknown identifier; none removes the icon.
  QCoro::Task<> changeConnectionIcon(QString identifier, std::optional<QByteArray> icon);
  // Ignored when no WebDAV connection needs the mark.
  QCoro::Task<> enableConnectionEncryption(QString identifier);
  // The pinned "documents" paths of a WebDAV connection; "/" is prepended
  // when missing and one trailing "/" dropped. addCache throws
  // std::invalid_argument, before any change, for a "." or ".." segment.
  QCoro::Task<> addCache(QString identifier, QString path);
  QCoro::Task<> removeCache(QString identifier, QString path);
  // Unpins every path of every kind.
  QCoro::Task<> clearCaches(QString identifier);
  QCoro::Task<> updateLastSynced(QString identifier);
  // The relay list becomes this one address.
  QCoro::Task<> changeFenrow(QString address);
  QCoro::Task<> changeSyncMode(SyncMode mode);
  QCoro::Task<> changeDocumentPath(QString path);
  // Ignored unless it names a connection; clears lastBackup.
  QCoro::Task<> changeBackupRemote(QString identifier);
  // Switching on is ignored without a backup connection.
  QCoro::Task<> changeAutomaticBackup(bool enabled);
  // Ignored under an hour; whole minutes are stored.
  QCoro::Task<> changeBackupInterval(std::chrono::microseconds interval);
  QCoro::Task<> updateLastBackup(QDateTime time);

  // Appearance and locale.
  // Asks the window for the mode's brightness first, without waiting.
  QCoro::Task<> changeTheme(ThemeMode mode, AppearanceContext context);
  // Applies the mode, or the stored theme, to the window only.
  void setTheme(AppearanceContext context, std::optional<ThemeMode> mode = std::nullopt);
  // Changes the record only once the window has taken the style; the window's
  // error fails the task and leaves the record as it was.
  QCoro::Task<> changeNativeTitleBar(bool native);
  QCoro::Task<> setNativeTitleBar(bool native);
  QCoro::Task<> changeDesign(QString design);
  QCoro::Task<> changeHighContrast(bool highContrast);
  QCoro::Task<> changeDensity(ThemeDensity density);
  QCoro::Task<> changePlatformTheme(PlatformTheme platformTheme);
  // none follows the system language.
  QCoro::Task<> changeLocale(std::optional<LocaleTag> locale);
  // The language of this run only (an embedding's): saves write the stored
  // language, until a change of the language itself ends the temporary one.
  void changeLocaleTemporarily(QString localeTag);

 private:
  // Equal records are not re-emitted, except for the holder's first emission.
  struct Equality {
    std::shared_ptr<bool> emitted;
    bool operator()(const QuilletSettings& a, const QuilletSettings& b) const { return *emitted && a == b; }
  };

  // Emits the record; throws SettingsClosedError (logged) once closed.
  void emitChange(QuilletSettings next);
  // emitChange, then the save.
  QCoro::Task<> change(QuilletSettings next);
  // The record as it is written to the store and exported.
  QuilletSettings storedRecord();

  // While a temporary language is shown: it, and the language the store keeps.
  struct TemporaryLocale {
    QString shown;
    QString stored;
  };

  PreferencesStore& prefs_;
  SettingsWindow& window_;
  PackageVersion& package_;
  std::optional<TemporaryLocale> temporaryLocale_;
  std::shared_ptr<bool> emitted_ = std::make_shared<bool>(false);
  Holder<QuilletSettings, Equality> holder_;
};

}  // namespace quillet
