/*
 * Lets the user pick a target folder in a lazily read tree, then moves or duplicates the given
 * items there, within one connection or across two. The tree, the connection box and the callers
 * all write selectedRemote_ and selectedPath_, and run works from a snapshot of these. Tree reads
 * are coroutines that may outlive the dialog or the nodes they were started for, so they test a
 * QPointer and a generation counter after waiting. A run first plans and checks the items, then
 * carries the plan out one step after another, and accepts the dialog only at the end.
 */
#include <application/views/files/file_system_asset_move_dialog.h>

#include <application/cubits/settings/settings_cubit.h>
#include <application/dialogs/dialog_run.h>
#include <application/i18n/app_localizations.h>
#include <application/views/files/file_action.h>
#include <async_state/async/detach.h>
#include <application/views/files/files_view_order.h>
#include <material_vireo/dialogs/name_dialog.h>
#include <material_vireo/l10n/vireo_localizations.h>
#include <material_vireo/widgets/kit_texts.h>
#include <quillet_api/models/document/note_file.h>
#include <tov_file_system/api/general_file_system.h>
#include <application/services/document_references.h>
#include <application/services/typed_file_systems.h>
#include <tov_file_system_api/names/name_validators.h>

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace quillet {

namespace {

constexpr int kMoveTreePathRole = Qt::UserRole;
// Set once a read of the node has begun, so opening and closing a folder again does not start a
// second read.
constexpr int kMoveTreeLoadedRole = Qt::UserRole + 1;

// The parent folder as the tree spells it: "/a/b.txt" gives "/a". A slash at index 0 ("/b.txt") or
// no slash at all gives "/", never an empty path.
QString moveFolderOfPath(const QString& path) {
  const QString normalized = GeneralFileSystem::normalizePath(path);
  const int slash = normalized.lastIndexOf(QLatin1Char('/'));
  return slash <= 0 ? QStringLiteral("/") : normalized.left(slash);
}

// The node belongs to nobody until the caller adds it to the tree or to a parent. Its path must
// already be normalized, since selection compares paths as plain strings.
QTreeWidgetItem* moveFolderItem(const QString& path) {
  auto* item = new QTreeWidgetItem;
  const QString title = path == QStringLiteral("/") ? path : baseNameOfPath(path);
  item->setText(0, title);
  item->setData(0, kMoveTreePathRole, path);
  item->setData(0, kMoveTreeLoadedRole, false);
  item->setIcon(0, QApplication::style()->standardIcon(QStyle::SP_DirIcon));
  // Expandable until its read shows it has no folders.
  item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
  return item;
}

}  // namespace

// Folder "/a", name "x" and item "/old/n.txt" give "/a/x.txt". The root is its own prefix, which
// avoids "//x.txt". An extension is accepted with or without its leading dot, so the result has
// exactly one.
QString moveDestinationPath(const QString& folder, const QString& name, const QString& itemPath) {
  const QString prefix = folder == QStringLiteral("/") ? folder : folder + QLatin1Char('/');
  const QString extension = AssetLocation::local(itemPath).fileExtension();
  if (extension.isEmpty()) return prefix + name;
  return prefix + name + QLatin1Char('.') + (extension.startsWith(QLatin1Char('.')) ? extension.mid(1) : extension);
}

FileSystemAssetMoveDialog::FileSystemAssetMoveDialog(QWidget* parent, std::vector<AssetLocation> items,
                                                     std::shared_ptr<DocumentSystem> store,
                                                     QuilletFileSystem& fileSystem, UserMessages* messages)
    : ResponsiveAlertDialog(parent, 600,
                            {.title = AppLocalizations::of(parent).changeDocumentPath(),
                             .actions = {dialogButton(KitTexts::cancel(), "moveCancel"),
                                         dialogButton(AppLocalizations::of(parent).duplicate(), "moveDuplicate"),
                                         dialogButton(AppLocalizations::of(parent).move(), "moveConfirm", true)}},
                            [](bool) {
                              // Filled once the members exist.
                              auto* body = new QWidget;
                              body->setObjectName(QStringLiteral("moveBody"));
                              return body;
                            }),
      items_(std::move(items)),
      store_(std::move(store)),
      fileSystem_(fileSystem),
      messages_(messages) {
  setObjectName(QStringLiteral("fileSystemAssetMoveDialog"));
  // The first item decides where the tree starts; the others may come from different folders.
  // Without items the path stays empty, which run takes as the root.
  if (!items_.empty()) {
    selectedRemote_ = items_.front().remote();
    selectedPath_ = moveFolderOfPath(items_.front().path());
  }
  // The base class has already built the body and the buttons, so they are found by object name.
  // The body must be filled before the name field and the tree are used below.
  buildContent(findChild<QWidget*>(QStringLiteral("moveBody")));
  auto* cancel = findChild<QPushButton*>(QStringLiteral("moveCancel"));
  duplicate_ = findChild<QPushButton*>(QStringLiteral("moveDuplicate"));
  move_ = findChild<QPushButton*>(QStringLiteral("moveConfirm"));
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  QPointer<FileSystemAssetMoveDialog> self(this);
  // Both buttons share this start and differ only in the flag. It hands the running task to
  // runFileAction together with the messages the dialog was given.
  const auto start = [self](bool duplicate) {
    if (!self) return;
    runFileAction(QStringLiteral("move"), self->run(duplicate), self->messages_, self);
  };
  connect(duplicate_, &QPushButton::clicked, this, [start] { start(true); });
  connect(move_, &QPushButton::clicked, this, [start] { start(false); });
  // The extension is left out of the field because moveDestinationPath adds the item's own one
  // again.
  if (name_ && items_.size() == 1) name_->setText(items_.front().fileNameWithoutExtension());
  // Comes last because it needs tree_, connection_ and the starting selection, and because it
  // starts the first read.
  rebuildTree();
}

void FileSystemAssetMoveDialog::buildContent(QWidget* body) {
  const AppLocalizations& l = AppLocalizations::of(parentWidget());
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  const std::vector<ExternalStorage>& connections = fileSystem_.settings().state().connections().vec();
  if (!connections.empty()) {
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(l.source()));
    connection_ = new QComboBox;
    connection_->setObjectName(QStringLiteral("moveConnection"));
    connection_->addItem(l.local(), QString());
    for (const ExternalStorage& storage : connections) connection_->addItem(storage.label(), storage.identifier());
    row->addWidget(connection_, 1);
    column->addLayout(row);
    // activated fires for the user's choices only, so rebuildTree can set the index without
    // calling back into selectRemote.
    connect(connection_, &QComboBox::activated, this,
            [this](int index) { selectRemote(connection_->itemData(index).toString()); });
  }
  tree_ = new QTreeWidget;
  tree_->setObjectName(QStringLiteral("moveTree"));
  tree_->setHeaderHidden(true);
  tree_->setMinimumHeight(220);
  column->addWidget(tree_, 1);
  connect(tree_, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) {
    if (!item->data(0, kMoveTreeLoadedRole).toBool()) detach(loadChildren(item), QStringLiteral("move tree"));
  });
  // Clearing the tree reports a null current item. Ignoring it keeps the chosen path across a
  // rebuild.
  connect(tree_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item, QTreeWidgetItem*) {
    if (item) selectedPath_ = item->data(0, kMoveTreePathRole).toString();
  });
  auto* newFolder = new QPushButton(l.newFolder());
  newFolder->setObjectName(QStringLiteral("moveNewFolder"));
  newFolder->setProperty("vireoVariant", QStringLiteral("text"));
  connect(newFolder, &QPushButton::clicked, this, [this] {
    if (QTreeWidgetItem* item = tree_->currentItem()) {
      runFileAction(QStringLiteral("new folder"), createFolderIn(item), messages_, this);
    }
  });
  column->addWidget(newFolder, 0, Qt::AlignLeft);
  // Several items keep their own names, so name_ stays null for them and its users have to test
  // for that.
  if (items_.size() == 1) {
    name_ = new QLineEdit;
    name_->setObjectName(QStringLiteral("moveName"));
    name_->setPlaceholderText(VireoLocalizations::of(parentWidget()).name());
    column->addWidget(name_);
  }
  error_ = new QLabel;
  error_->setObjectName(QStringLiteral("moveError"));
  error_->setTextFormat(Qt::PlainText);
  error_->setWordWrap(true);
  error_->hide();
  column->addWidget(error_);
}

// A path whose node is not read yet is still stored and is what run uses; loadChildren makes the
// node current if a later read brings it up.
void FileSystemAssetMoveDialog::selectPath(const QString& path) {
  selectedPath_ = GeneralFileSystem::normalizePath(path);
  // Shows it when its node is already read.
  for (QTreeWidgetItem* item : tree_->findItems(QStringLiteral("*"), Qt::MatchWildcard | Qt::MatchRecursive)) {
    if (item->data(0, kMoveTreePathRole).toString() == selectedPath_) {
      tree_->setCurrentItem(item);
      break;
    }
  }
}

// A folder missing on the new connection has no node to highlight, yet selectedPath_ still names
// it as the target until another node is picked.
void FileSystemAssetMoveDialog::selectRemote(const QString& remote) {
  if (remote == selectedRemote_) return;
  selectedRemote_ = remote;
  // The folder stays; the tree is the new connection's.
  rebuildTree();
}

// The store passed in serves the first item's connection. For another connection, or when none was
// passed, each call builds a new one from the settings.
std::shared_ptr<FileSystemAssetMoveDialog::DocumentSystem> FileSystemAssetMoveDialog::storeOf(const QString& remote) {
  if (!items_.empty() && remote == items_.front().remote() && store_) return store_;
  return fileSystem_.buildDocumentSystem(fileSystem_.settings().state().getRemote(remote));
}

void FileSystemAssetMoveDialog::rebuildTree() {
  // Raised before the clear, which deletes the nodes that pending reads still point to; those
  // reads see the new number and leave their node alone.
  ++treeGeneration_;
  tree_->clear();
  // An identifier that is not in the box gives -1, which becomes the first entry, the local one.
  if (connection_) connection_->setCurrentIndex(std::max(0, connection_->findData(selectedRemote_)));
  QTreeWidgetItem* root = moveFolderItem(QStringLiteral("/"));
  tree_->addTopLevelItem(root);
  // The root is never a child in loadChildren, so its selection has to be restored here.
  if (selectedPath_ == QStringLiteral("/")) tree_->setCurrentItem(root);
  // Expanding emits itemExpanded, and that handler starts the root's read. The root must already
  // be in the tree for this to work.
  root->setExpanded(true);
}

// Reads one folder and replaces its node's children. The path and the generation are taken before
// the wait, because the node may be deleted during it.
QCoro::Task<> FileSystemAssetMoveDialog::loadChildren(QTreeWidgetItem* item) {
  QPointer<FileSystemAssetMoveDialog> self(this);
  const int generation = treeGeneration_;
  const QString path = item->data(0, kMoveTreePathRole).toString();
  // Marked before the wait, so a second expansion meanwhile starts no other read. A failed read
  // stays marked too, and expanding again does not retry it.
  item->setData(0, kMoveTreeLoadedRole, true);
  std::shared_ptr<DocumentSystem> store = storeOf(selectedRemote_);
  auto reading = store->getAsset(path, FetchOptions{.listLevel = 0, .readData = false});
  std::optional<FileSystemEntity<NoteFile>> entry;
  try {
    entry = co_await reading;
  } catch (...) {
    // An unreadable folder shows as empty.
  }
  // The order matters: the generation is a member and can only be read while the dialog exists,
  // and item may only be touched once the generation matches.
  if (!self || generation != treeGeneration_) co_return;
  // Replaced children first, so a reload after a new folder keeps no stale node.
  qDeleteAll(item->takeChildren());
  if (entry && entry->isDirectory()) {
    for (const FileSystemEntity<NoteFile>& child : entry->asDirectory()->assets()) {
      if (!child.isDirectory()) continue;
      QTreeWidgetItem* node = moveFolderItem(GeneralFileSystem::normalizePath(child.location().path()));
      item->addChild(node);
      const QString childPath = node->data(0, kMoveTreePathRole).toString();
      if (childPath == selectedPath_) tree_->setCurrentItem(node);
      // The chosen folder's ancestors open on their own.
      if (selectedPath_.startsWith(childPath + QLatin1Char('/'))) node->setExpanded(true);
    }
  }
  // Drops the arrow of a folder without subfolders; under this policy it returns by itself once a
  // reload adds some.
  if (item->childCount() == 0) item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
}

// Asks for a name, creates the folder below the node on the selected connection and reads the node
// again. Cancelling or a blank name creates nothing, and a failing store ends the task before the
// reload.
QCoro::Task<> FileSystemAssetMoveDialog::createFolderIn(QTreeWidgetItem* item) {
  QPointer<FileSystemAssetMoveDialog> self(this);
  const QString path = item->data(0, kMoveTreePathRole).toString();
  const AppLocalizations& l = AppLocalizations::of(parentWidget());
  auto* dialog = new NameDialog(this, NameDialogOptions{.title = l.newFolder()});
  auto asking = runDialogReading(dialog, [](NameDialog& d) { return d.text(); });
  const std::optional<QString> name = co_await asking;
  if (!self || !name || name->trimmed().isEmpty()) co_return;
  // The root already ends in a slash: "/" and "x" give "/x", while "/a" and "x" give "/a/x".
  const QString target = path.endsWith(QLatin1Char('/')) ? path + *name : path + QLatin1Char('/') + *name;
  auto creating = storeOf(selectedRemote_)->createDirectory(target);
  co_await creating;
  if (!self) co_return;
  item->setExpanded(true);
  // Expanding reads only nodes not yet marked as loaded, so an already read folder needs this
  // explicit reload to show the new one.
  auto reloading = loadChildren(item);
  co_await reloading;
}

// Copies between two stores by reading from one and writing to the other, calling itself for a
// folder's children. The parameters are taken by value so that they stay alive while the coroutine
// waits.
QCoro::Task<> FileSystemAssetMoveDialog::copyAsset(std::shared_ptr<DocumentSystem> source,
                                                   std::shared_ptr<DocumentSystem> target,
                                                   FileSystemEntity<NoteFile> entry, QString destination) {
  if (const auto* file = entry.asFile()) {
    std::optional<NoteFile> data = file->data();
    // The plan and the listings are fetched without contents, so a file's data is read here, one
    // file at a time, unless the entry already carries it.
    if (!data) {
      auto reading = source->getAsset(file->location().path(), FetchOptions{.listLevel = 0, .readData = true});
      const auto full = co_await reading;
      if (full && full->asFile()) data = full->asFile()->data();
    }
    if (!data) co_return;
    auto writing = target->updateFile(destination, *data);
    co_await writing;
    co_return;
  }
  // The folder is created before its children are written into it, and so an empty folder is
  // copied too.
  auto creating = target->createDirectory(destination);
  co_await creating;
  auto reading = source->getAsset(entry.location().path(), FetchOptions{.listLevel = 0, .readData = false});
  const auto folder = co_await reading;
  if (!folder || !folder->isDirectory()) co_return;
  for (const FileSystemEntity<NoteFile>& child : folder->asDirectory()->assets()) {
    // A child keeps its base name below the new folder: "/a/c" copied with "/a" to "/x/a" lands at
    // "/x/a/c".
    auto copying = copyAsset(source, target, child,
                             destination + QLatin1Char('/') + baseNameOfPath(child.location().path()));
    co_await copying;
  }
}

QCoro::Task<> FileSystemAssetMoveDialog::run(bool duplicate) {
  // Set before the first wait, so a second click during a run returns at once instead of moving
  // the items twice.
  if (running_) co_return;
  running_ = true;
  QPointer<FileSystemAssetMoveDialog> self(this);
  // Clears the flag on every way out, exceptions included, so the user can try again after a
  // refusal or a failure. The dialog may be gone by then, hence the QPointer.
  struct Reset {
    QPointer<FileSystemAssetMoveDialog> dialog;
    ~Reset() {
      if (dialog) dialog->running_ = false;
    }
  } reset{self};
  error_->hide();
  // The tree and the fields can still change while the run waits, so the target is fixed here for
  // all items.
  const QString remote = selectedRemote_;
  const QString folder = selectedPath_.isEmpty() ? QStringLiteral("/") : selectedPath_;
  const QString singleName = name_ ? name_->text() : QString();
  std::shared_ptr<DocumentSystem> target = storeOf(remote);
  struct Planned {
    AssetLocation item;
    FileSystemEntity<NoteFile> entry;
    QString destination;
    std::shared_ptr<DocumentSystem> source;
  };
  std::vector<Planned> plan;
  // Everything is checked before anything moves, so a refused item leaves
  // the others where they are.
  for (const AssetLocation& item : items_) {
    const QString name = items_.size() == 1 ? singleName : item.fileNameWithoutExtension();
    const QString destination = moveDestinationPath(folder, name, item.path());
    std::shared_ptr<DocumentSystem> source = storeOf(item.remote());
    auto fetching = source->getAsset(item.path(), FetchOptions{.listLevel = 0, .readData = false});
    const std::optional<FileSystemEntity<NoteFile>> entry = co_await fetching;
    if (!self) co_return;
    // An item that no longer exists is passed over and is missing from the result; the others
    // still go.
    if (!entry) continue;
    // Moving "/a" into "/a/b" would give "/a/b/a", inside itself, and is refused, for a duplicate
    // as well. A destination equal to the item's own path is let through, and another connection
    // cannot contain the item.
    if (entry->isDirectory() && item.remote() == remote && isSameOrInside(item.path(), destination) &&
        GeneralFileSystem::normalizePath(item.path()) != GeneralFileSystem::normalizePath(destination)) {
      error_->setText(AppLocalizations::of(parentWidget()).cannotMoveIntoItself());
      error_->show();
      co_return;
    }
    plan.push_back(Planned{item, *entry, destination, source});
  }
  std::vector<AssetLocation> moved;
  // The steps run in order, and an exception ends the loop: earlier items stay where they went,
  // result_ stays unset and the dialog stays open.
  for (const Planned& step : plan) {
    const bool sameConnection = step.item.remote() == remote;
    if (duplicate) {
      if (sameConnection) {
        auto copying = step.source->duplicateAsset(step.item.path(), step.destination);
        co_await copying;
      } else {
        auto copying = copyAsset(step.source, target, step.entry, step.destination);
        co_await copying;
      }
    } else {
      if (sameConnection) {
        auto moving = step.source->moveAsset(step.item.path(), step.destination);
        co_await moving;
      } else {
        auto copying = copyAsset(step.source, target, step.entry, step.destination);
        co_await copying;
        auto deleting = step.source->deleteAsset(step.item.path());
        co_await deleting;
      }
      // Only a move updates references, since a duplicate leaves the original at its old location.
      const AssetLocation to({.remote = remote, .path = step.destination});
      auto updating = moveDocumentReferences(fileSystem_, step.item, to, step.entry.isDirectory());
      co_await updating;
    }
    moved.push_back(AssetLocation({.remote = remote, .path = step.destination}));
    if (!self) co_return;
  }
  // Stored before accept, because ask reads the result from the dialog once it has finished.
  result_ = std::move(moved);
  accept();
}

QCoro::Task<std::optional<std::vector<AssetLocation>>> FileSystemAssetMoveDialog::ask(
    QWidget* parent, std::vector<AssetLocation> items, std::shared_ptr<DocumentSystem> store,
    QuilletFileSystem& fileSystem, UserMessages* messages) {
  auto* dialog = new FileSystemAssetMoveDialog(parent, std::move(items), std::move(store), fileSystem, messages);
  auto running = runDialogReading(dialog, [](FileSystemAssetMoveDialog& d) { return d.result(); });
  auto result = co_await running;
  co_return result;
}

}  // namespace quillet
