#pragma once

// moc reads no further than these declarations and cannot parse the C++20
// concepts of the file system's headers.
#ifndef Q_MOC_RUN
#include <application/views/files/files_view_order.h>
#endif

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

class FileNameDisplay;
class QuilletFileSystem;
class SettingsCubit;
class UserMessages;
template <class T>
class TypedDirectoryFileSystem;

// The width of an entry's grid card.
inline constexpr int kFileCardWidth = 200;

// The drag of an entry carries its path under this type.
inline constexpr const char* kFileEntryMimeType = "application/x-quillet-entry-path";

struct FileEntityContext {
  SettingsCubit* settings = nullptr;
  QuilletFileSystem* fileSystem = nullptr;
  UserMessages* messages = nullptr;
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

struct FileEntityOptions {
  bool isActive = false;
  bool gridView = false;
  // Absent while nothing is selected.
  std::optional<bool> selected;
  bool popoverAbove = false;
};

// One file or folder of the browser as a list row or a grid card: its type
// icon (a lock for an encrypted file the password cannot open), its name,
// its thumbnail and date, and its actions in the context menu (also behind
// the row's menu button). A press held half a second drags it; a folder
// takes dropped entries.
class FileEntityItem : public QFrame {
  Q_OBJECT

 public:
  FileEntityItem(FileEntry entry, FileEntityContext context, FileEntityOptions options, FileEntityActions actions,
                 QWidget* parent = nullptr);

  const FileEntry& entry() const { return entry_; }
  // The menu as it would open now; the caller owns it.
  QMenu* buildMenu(QWidget* parent);
  QCheckBox* checkBox() const { return check_; }
  QLabel* thumbnailLabel() const { return thumbnail_; }
  QLabel* iconLabel() const { return icon_; }
  FileNameDisplay* nameDisplay() const { return name_; }
  QLabel* dateLabel() const { return date_; }
  bool showsLock() const { return locked_; }

  // The menu's actions, for the browser and its tests.
  void rename();
  void remove();
  void moveByDialog();
  void reveal();
  void toggleStar();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void buildList();
  void buildCard();
  QCheckBox* buildCheck();
  void buildMenuButton();
  void showIcon(QSize area, int glyphSize);
  void readDisplay();
  std::shared_ptr<TypedDirectoryFileSystem<NoteFile>> store() const;

  FileEntry entry_;
  FileEntityContext context_;
  FileEntityOptions options_;
  FileEntityActions actions_;
  std::optional<QByteArray> thumbnailBytes_;
  QString modifiedText_;
  bool locked_ = false;
  QLabel* icon_ = nullptr;
  QLabel* thumbnail_ = nullptr;
  FileNameDisplay* name_ = nullptr;
  QLabel* date_ = nullptr;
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
