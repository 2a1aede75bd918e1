#pragma once

#include <application/views/files/file_entity_item.h>
#include <async_state/core/subscription.h>
#ifndef Q_MOC_RUN
#include <tov_file_system_api/entity/file_system_entity.h>
#endif
#include <tov_file_system_api/storage/external_storage.h>

#include <QSet>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QComboBox;
class QLabel;
class QMenu;
class QLineEdit;
class QToolButton;
class QVBoxLayout;

namespace quillet {

class FileDisplayLoader;
class FilesListing;
class NoteData;
class PageNavigator;
class RecentFilesView;

struct FilesViewOptions {
  // The connection shown first; none is the settings' default connection.
  std::optional<ExternalStorage> remote;
  bool useDefaultRemote = true;
  bool popoverAbove = false;
  // A page of its own: the title bar (from `appBar`) holds the actions.
  bool showAppBar = false;
  std::function<QWidget*(const QString& title, QWidget* parent)> appBar;
  std::function<void(const std::optional<ExternalStorage>&)> onRemoteChanged;
  QString initialPath;
  // The entry of this path (the open document's) is highlighted.
  QString activePath;
  // Narrow, beside an open document: always a list, no recent strip.
  bool compact = false;
  // Opens a tapped document in place of the browser's own opening.
  std::function<void(const AssetLocation&)> onOpenDocument;
  // Shows a tapped document instead; each document's menu then offers
  // opening it (through onOpenDocument).
  std::function<void(const AssetLocation&)> onPreviewDocument;
};

struct FilesViewEnvironment {
  FileEntityContext context;
  PageNavigator* navigator = nullptr;
};

// The document browser: one folder of one connection's documents, with the
// recent strip, the connection and sort choices, list or grid, search,
// selection, and creating, renaming, moving and deleting documents and
// folders. Every store error ends as a message, never past an action.
class FilesView : public QWidget {
  Q_OBJECT

 public:
  FilesView(FilesViewEnvironment environment, FilesViewOptions options, QWidget* parent = nullptr);
  ~FilesView() override;

  // Lists the typed location again, keeping the shown folder meanwhile.
  void reloadFileSystem();
  void setRemote(const std::optional<ExternalStorage>& remote);
  void setLocation(const QString& path);
  QString location() const;
  const QSet<QString>& selection() const { return selection_; }
  void setSelected(const QString& path, bool selected);
  void invertSelection();
  // The items on screen (and a screen around them), in order.
  QList<FileEntityItem*> items() const;
  // Every entry of the listing as shown, in order.
  std::vector<FileEntry> entries() const;
  FilesListing* listing() const { return items_; }
  FileDisplayLoader* displays() const { return loader_; }
  // True once the current read has been shown.
  bool isListed() const { return listed_; }
  const std::optional<ExternalStorage>& remote() const { return remote_; }

  // The create menu's and the selection bar's work. Without a template the
  // default one (the settings' choice, else the first, else the built-in).
  QCoro::Task<> createNote(bool textBased = false);
  QCoro::Task<> createNoteFrom(std::optional<NoteData> chosen, bool textBased);
  QCoro::Task<> createFolder();
  QCoro::Task<> importFiles();
  QCoro::Task<> connectCollaboration();
  QCoro::Task<> deleteSelection();
  QCoro::Task<> moveSelection();
  QCoro::Task<> exportSelection();
  // The local storage's templates, as the create menu lists them; empty
  // until they are read.
  const std::vector<FileSystemFile<NoteData>>& templates() const;
  QMenu* createMenu() const { return createMenu_; }
  // Moves the entry at the path into the folder (relative, "" the root).
  QCoro::Task<> moveInto(QString path, QString folder);

  QLineEdit* locationField() const { return location_; }
  QLineEdit* searchField() const { return search_; }
  QToolButton* upButton() const { return up_; }
  QWidget* selectionBar() const { return selectionBar_; }
  QWidget* locationBar() const { return locationBar_; }
  RecentFilesView* recentFiles() const { return recent_; }

 Q_SIGNALS:
  void listingChanged();

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // Follows the sync of the connection shown, if it has one.
  void followSync();
  QWidget* buildActions(QWidget* parent);
  QWidget* buildLocationBar();
  QWidget* buildSelectionBar();
  void restartListing(std::optional<FileEntry> initial = std::nullopt);
  QCoro::Task<> readTemplates(int generation);
  void fillTemplateMenu(QMenu* menu, bool textBased);
  QCoro::Task<> readListing(int generation, QString path, bool readData);
  void showListing();
  FileEntityItem* buildItem(std::size_t index, QWidget* parent);
  void updateBars();
  void updateAsset(const AssetLocation& location, const std::optional<FileEntry>& replacement);
  void openEntry(const FileEntry& entry);
  std::shared_ptr<TypedDirectoryFileSystem<NoteFile>> documents() const;
  const QuilletSettings& settings() const;
  bool gridMode() const;
  bool anyDavConnection() const;

  FilesViewEnvironment environment_;
  FilesViewOptions options_;
  std::optional<ExternalStorage> remote_;
  SortBy sortBy_;
  SortOrder sortOrder_;
  QSet<QString> selection_;
  // The shown folder (or file, or nothing there).
  std::optional<FileEntry> shown_;
  std::optional<QString> error_;
  bool listed_ = false;
  int generation_ = 0;
  int templatesGeneration_ = 0;
  bool shownOnce_ = false;
  FileRowWidth rowWidth_ = FileRowWidth::desktop;
  // The shown folder's entries, filtered and sorted.
  std::shared_ptr<const std::vector<FileEntry>> entries_;
  // Held by pointer: the header does without the document model.
  std::shared_ptr<const std::vector<FileSystemFile<NoteData>>> templates_;
  QLineEdit* location_ = nullptr;
  QLineEdit* search_ = nullptr;
  QToolButton* up_ = nullptr;
  QToolButton* viewSwitch_ = nullptr;
  QComboBox* sortBox_ = nullptr;
  QToolButton* orderButton_ = nullptr;
  QComboBox* connectionBox_ = nullptr;
  QWidget* locationBar_ = nullptr;
  QWidget* selectionBar_ = nullptr;
  QWidget* listing_ = nullptr;
  QLabel* message_ = nullptr;
  FilesListing* items_ = nullptr;
  FileDisplayLoader* loader_ = nullptr;
  QMenu* createMenu_ = nullptr;
  QToolButton* refresh_ = nullptr;
  QWidget* syncButton_ = nullptr;
  RecentFilesView* recent_ = nullptr;
  Subscription subscription_;
  // The sync of the WebDAV connection shown, after whose runs the folder is read again.
  Subscription syncSubscription_;
  bool syncing_ = false;
  std::unique_ptr<QuilletSettings> lastSettings_;
};

}  // namespace quillet
