#pragma once

// moc reads no further than these declarations and cannot parse the C++20
// concepts of the file system's headers.
#ifndef Q_MOC_RUN
#include <application/views/files/files_view_order.h>
#endif
#include <application/views/files/files_listing.h>

#include <QFrame>
#include <QPoint>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QLabel;
class QMenu;
class QToolButton;

namespace quillet {

class FileDisplayLoader;
class FileNameDisplay;
class QuilletFileSystem;
class SettingsCubit;
class SyncService;
class UserMessages;
class Workers;
struct FileEntityDisplay;
template <class T>
class TypedDirectoryFileSystem;

// The drag of an entry carries its path under this type.
inline constexpr const char* kFileEntryMimeType = "application/x-quillet-entry-path";

struct FileEntityContext {
  SettingsCubit* settings = nullptr;
  QuilletFileSystem* fileSystem = nullptr;
  UserMessages* messages = nullptr;
  // Where documents are opened for their thumbnails; inline when none.
  Workers* workers = nullptr;
  // The WebDAV connections' syncs; without it no sync state is shown.
  SyncService* sync = nullptr;
};

struct FileEntityActions {
  std::function<void()> tap;
  std::function<void()> reload;
  // Absent while the browser has no way to select.
  std::function<void(bool)> selectChanged;
  // The entry's replacement after a rename, none after a delete.
  std::function<void(std::optional<FileEntry>)> changed;
  // A dragged entry's path dropped on this folder.
  std::function<void(const QString& path)> dropped;
  // Offered as the menu's first entry where a tap previews the document.
  std::function<void()> open;
};

// A list row's arrangement follows its width: phone below 600, tablet from
// 600, desktop from 840.
enum class FileRowWidth { phone, tablet, desktop };
FileRowWidth fileRowWidthFor(int width);

struct FileEntityOptions {
  bool isActive = false;
  bool gridView = false;
  // Absent while nothing is selected.
  std::optional<bool> selected;
  bool popoverAbove = false;
  // Beside an open document: no dates, actions or export area, the menu button instead.
  bool collapsed = false;
  FileRowWidth width = FileRowWidth::desktop;
  // Reads the thumbnail once the item exists; none reads nothing.
  FileDisplayLoader* displays = nullptr;
};

// One file or folder of the browser as a list row or a grid card: its type
// icon (a lock for an encrypted file the password cannot open), its name,
// its thumbnail and dates, and its actions in the context menu (also behind
// the menu button) and, on wide rows, as buttons. A press held half a second
// drags it; a folder takes dropped entries.
class FileEntityItem : public QFrame {
  Q_OBJECT

 public:
  FileEntityItem(FileEntry entry, FileEntityContext context, FileEntityOptions options, FileEntityActions actions,
                 QWidget* parent = nullptr);
  ~FileEntityItem() override;

  const FileEntry& entry() const { return entry_; }
  // The menu as it would open now; the caller owns it.
  QMenu* buildMenu(QWidget* parent);
  QCheckBox* checkBox() const { return check_; }
  // The picture area: the thumbnail once there is one, else the type icon.
  QLabel* iconLabel() const { return icon_; }
  bool showsThumbnail() const { return showsThumbnail_; }
  FileNameDisplay* nameDisplay() const { return name_; }
  // The modified and created chips; hidden without a date.
  QLabel* dateLabel() const { return date_; }
  QLabel* createdLabel() const { return created_; }
  bool showsLock() const;
  // Whether the document's display has arrived (always for a folder).
  bool isDescribed() const { return described_; }

  // The menu's actions, for the browser and its tests.
  void rename();
  void remove();
  void moveByDialog();
  void reveal();
  void toggleStar();
  void exportDocument();

 Q_SIGNALS:
  void described();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void buildList();
  void buildCard();
  QCheckBox* buildCheck();
  QToolButton* buildMenuButton();
  QToolButton* iconButton(const char* glyph, const QString& tooltip, const char* name, bool filled = false);
  QWidget* buildActionsRow();
  QWidget* buildSideActions();
  QWidget* buildSyncStatus();
  QLabel* dateChip(const QString& tooltip, const char* name);
  void requestDisplay();
  void applyDisplay(std::shared_ptr<const FileEntityDisplay> display);
  void showPicture();
  std::optional<ExternalStorage> connection() const;
  std::shared_ptr<TypedDirectoryFileSystem<NoteFile>> store() const;

  FileEntry entry_;
  FileEntityContext context_;
  FileEntityOptions options_;
  FileEntityActions actions_;
  std::shared_ptr<const FileEntityDisplay> display_;
  bool described_ = false;
  bool showsThumbnail_ = false;
  QSize pictureSize_;
  int glyphSize_ = 24;
  QLabel* icon_ = nullptr;
  FileNameDisplay* name_ = nullptr;
  QLabel* date_ = nullptr;
  QLabel* created_ = nullptr;
  QCheckBox* check_ = nullptr;
  QToolButton* menuButton_ = nullptr;
  QTimer hold_;
  QPoint pressAt_;
  bool pressed_ = false;
  bool dragArmed_ = false;
};

// The entry's label: its date in the locale's short form and the time in
// 24-hour hours and minutes.
QString fileEntityDateText(const QDateTime& time, const QLocale& locale);

}  // namespace quillet
