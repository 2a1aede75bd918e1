#pragma once

// moc reads no further than these declarations and cannot parse the C++20
// concepts of the file system's headers.
#ifndef Q_MOC_RUN
#include <application/services/quillet_file_system.h>
#endif
#include <material_vireo/dialogs/responsive_dialog.h>
#include <tov_file_system_api/location/asset_location.h>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace quillet {

class SettingsCubit;
class UserMessages;

// Where an item goes: the folder ("/" or "/a/b"), the name and the item's
// own extension (a folder or a file without one gets no dot).
QString moveDestinationPath(const QString& folder, const QString& name, const QString& itemPath);

// Moves or duplicates documents and folders into a folder of the same or of
// another connection; a single item may also get a new name. The folder is
// picked in a tree read one level at a time as it opens. A folder cannot go
// into itself or below itself: that is refused before anything moves.
class FileSystemAssetMoveDialog : public ResponsiveAlertDialog {
  Q_OBJECT

 public:
  using DocumentSystem = QuilletFileSystem::DocumentSystem;

  FileSystemAssetMoveDialog(QWidget* parent, std::vector<AssetLocation> items, std::shared_ptr<DocumentSystem> store,
                            QuilletFileSystem& fileSystem, UserMessages* messages);

  // The new locations, or none when cancelled.
  static QCoro::Task<std::optional<std::vector<AssetLocation>>> ask(QWidget* parent, std::vector<AssetLocation> items,
                                                                    std::shared_ptr<DocumentSystem> store,
                                                                    QuilletFileSystem& fileSystem,
                                                                    UserMessages* messages);

  const std::vector<AssetLocation>& result() const { return result_; }
  const QString& selectedPath() const { return selectedPath_; }
  const QString& selectedRemote() const { return selectedRemote_; }
  void selectPath(const QString& path);
  void selectRemote(const QString& remote);
  // Runs the move (or duplication); the dialog closes when every item went.
  // A refused target or a failing store keeps it open.
  QCoro::Task<> run(bool duplicate);

  QTreeWidget* tree() const { return tree_; }
  QComboBox* connectionBox() const { return connection_; }
  QLineEdit* nameField() const { return name_; }
  QLabel* errorLabel() const { return error_; }
  QPushButton* moveButton() const { return move_; }
  QPushButton* duplicateButton() const { return duplicate_; }

 private:
  void buildContent(QWidget* body);
  void rebuildTree();
  QCoro::Task<> loadChildren(QTreeWidgetItem* item);
  QCoro::Task<> createFolderIn(QTreeWidgetItem* item);
  std::shared_ptr<DocumentSystem> storeOf(const QString& remote);
  QCoro::Task<> copyAsset(std::shared_ptr<DocumentSystem> source, std::shared_ptr<DocumentSystem> target,
                          FileSystemEntity<NoteFile> entry, QString destination);

  std::vector<AssetLocation> items_;
  std::shared_ptr<DocumentSystem> store_;
  QuilletFileSystem& fileSystem_;
  UserMessages* messages_;
  QString selectedRemote_;
  QString selectedPath_;
  std::vector<AssetLocation> result_;
  bool running_ = false;
  QComboBox* connection_ = nullptr;
  QTreeWidget* tree_ = nullptr;
  QLineEdit* name_ = nullptr;
  QLabel* error_ = nullptr;
  QPushButton* move_ = nullptr;
  QPushButton* duplicate_ = nullptr;
  // Bumped when the tree is rebuilt, so a read of the old tree lands nowhere.
  int treeGeneration_ = 0;
};

}  // namespace quillet
