#pragma once

// The state of the background sync of the WebDAV connections: a button in
// the files view's bar (progress while syncing, a badge with the files not
// synced) and the dialog it opens, with each connection's summary, its
// files and their states, the conflicts' resolutions and the sync actions.

#include <async_state/core/subscription.h>

#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>
#include <QToolButton>

class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QToolButton;

namespace quillet {

class PageNavigator;
enum class SyncFileSystemType;
class RemoteSync;
class SyncService;
class UserMessages;
struct SyncOverview;

// "Synced · 3 Caches": the status name, then the cached files.
QString syncButtonTooltip(const SyncOverview* overview, const QObject* context);

class SyncButton : public QToolButton {
  Q_OBJECT

 public:
  SyncButton(SyncService& sync, QString connection, PageNavigator* navigator, UserMessages* messages,
             QWidget* parent = nullptr);
  ~SyncButton() override;

  // The connection the browser shows, which the dialog opens on.
  void setConnection(const QString& identifier) { connection_ = identifier; }
  // The number on the badge; 0 shows none.
  int badge() const { return badge_; }
  void openDialog();

 private:
  void refresh();

  SyncService& sync_;
  QString connection_;
  PageNavigator* navigator_;
  UserMessages* messages_;
  Subscription subscription_;
  int badge_ = 0;
};

class SyncDialogContent : public QWidget {
  Q_OBJECT

 public:
  SyncDialogContent(SyncService& sync, QString connection, UserMessages* messages, QWidget* parent = nullptr);
  ~SyncDialogContent() override;

  QString selected() const { return selected_; }
  QListWidget* fileList() const { return files_; }
  QLabel* statusLabel() const { return status_; }
  void select(const QString& identifier);
  void setOnlyUnsynced(bool only);

 private:
  void rebuild();
  void showFiles();
  // The row of choices for the conflicts of paths (one file, or every stored
  // view of notes in conflict); both versions only where a copy can stand.
  void addResolutions(const std::shared_ptr<RemoteSync>& remote, SyncFileSystemType kind, QStringList paths,
                      bool offerBoth);
  std::shared_ptr<RemoteSync> current() const;

  SyncService& sync_;
  QString selected_;
  UserMessages* messages_;
  bool onlyUnsynced_ = false;
  QLabel* status_ = nullptr;
  QComboBox* connections_ = nullptr;
  QLabel* summary_ = nullptr;
  QToolButton* all_ = nullptr;
  QToolButton* unsynced_ = nullptr;
  QListWidget* files_ = nullptr;
  QPushButton* syncThis_ = nullptr;
  QPushButton* syncAll_ = nullptr;
  Subscription overview_;
  Subscription state_;
};

}  // namespace quillet
