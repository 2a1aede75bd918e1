#include <application/views/files/files_view.h>

#include <application/api/credentials/connection_encryption.h>
#include <application/api/messages/user_messages.h>
#include <application/cubits/settings/settings_cubit.h>
#include <application/dialogs/dialog_run.h>
#include <application/i18n/app_localizations.h>
#include <application/models/document_defaults.h>
#include <application/services/quillet_file_system.h>
#include <application/views/files/file_action.h>
#include <application/views/files/file_deletion.h>
#include <application/views/files/file_system_asset_move_dialog.h>
#include <application/views/files/recent_files_view.h>
#include <application/views/navigation/open_file.h>
#include <async_state/async/detach.h>
#include <material_vireo/look/scaled_font.h>
#include <material_vireo/dialogs/name_dialog.h>
#include <material_vireo/l10n/vireo_localizations.h>
#include <quillet_api/converter/derived_documents.h>
#include <quillet_api/converter/text_form.h>
#include <quillet_api/models/document/note_data.h>
#include <quillet_api/models/document/note_file.h>
#include <tov_file_system/api/general_file_system.h>
#include <tov_file_system/api/typed_directory_file_system.h>
#include <tov_file_system/api/typed_key_file_system.h>
#include <tov_file_system_api/names/name_validators.h>

#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace quillet {

namespace {

constexpr int kListingCardSpacing = 4;
constexpr std::size_t kListingFirstItems = 60;
constexpr std::size_t kListingLaterItems = 200;

QString listingRelativePath(const QString& path) { return path.startsWith(QLatin1Char('/')) ? path.mid(1) : path; }

QString listingConnectionId(const std::optional<ExternalStorage>& remote) {
  return remote ? remote->identifier() : QString();
}

QString listingSortLabel(SortBy key, const QWidget* context) {
  switch (key) {
    case SortBy::name: return VireoLocalizations::of(context).name();
    case SortBy::created: return AppLocalizations::of(context).created();
    case SortBy::modified: return AppLocalizations::of(context).modified();
  }
  return QString();
}

QToolButton* listingToolButton(const QString& text, const QString& tooltip, const char* name, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setText(text);
  button->setToolTip(tooltip);
  button->setAutoRaise(true);
  return button;
}


}  // namespace

FilesView::FilesView(FilesViewEnvironment environment, FilesViewOptions options, QWidget* parent)
    : QWidget(parent), environment_(std::move(environment)), options_(std::move(options)) {
  setObjectName(QStringLiteral("filesView"));
  const QuilletSettings& current = settings();
  remote_ = options_.useDefaultRemote && !options_.remote ? current.getDefaultRemote() : options_.remote;
  sortBy_ = current.sortBy();
  sortOrder_ = current.sortOrder();
  const AppLocalizations& l = AppLocalizations::of(parent);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(options_.showAppBar ? 0 : 8, 0, options_.showAppBar ? 0 : 8, 8);
  column->setSpacing(8);
  if (options_.showAppBar && options_.appBar) column->addWidget(options_.appBar(l.files(), this));
  auto* heading = new QHBoxLayout;
  // The narrow form sits under a header of its own.
  if (!options_.showAppBar && !options_.compact) {
    auto* title = new QLabel(l.files(), this);
    title->setObjectName(QStringLiteral("filesTitle"));
    QFont font = title->font();
    font = scaledFont(font, 1.4);
    title->setFont(font);
    heading->addWidget(title);
  }
  heading->addStretch(1);
  heading->addWidget(buildActions(this));
  column->addLayout(heading);
  if (!options_.compact) {
    recent_ = new RecentFilesView(environment_.context, environment_.navigator, false,
                                  [this](const FileEntry& entry) { openEntry(entry); }, this);
    column->addWidget(recent_);
  }
  locationBar_ = buildLocationBar();
  column->addWidget(locationBar_);
  selectionBar_ = buildSelectionBar();
  column->addWidget(selectionBar_);
  listing_ = new QWidget(this);
  listing_->setObjectName(QStringLiteral("filesListing"));
  listingLayout_ = new QVBoxLayout(listing_);
  listingLayout_->setContentsMargins(0, 0, 0, 0);
  listingLayout_->setSpacing(0);
  column->addWidget(listing_);
  column->addStretch(1);
  location_->setText(listingRelativePath(options_.initialPath));

  if (environment_.context.settings) {
    lastSettings_ = std::make_unique<QuilletSettings>(current);
    subscription_ = environment_.context.settings->subscribe([this](const QuilletSettings& next) {
      const QuilletSettings before = *lastSettings_;
      lastSettings_ = std::make_unique<QuilletSettings>(next);
      if (before.showThumbnails() != next.showThumbnails()) {
        reloadFileSystem();
      } else if (before.gridView() != next.gridView() || !(before.starred() == next.starred()) ||
                 before.hideExtension() != next.hideExtension()) {
        showListing();
      }
      if (connectionBox_ && !(before.connections() == next.connections())) {
        connectionBox_->clear();
        connectionBox_->addItem(AppLocalizations::of(this).local(), QString());
        for (const ExternalStorage& storage : next.connections().vec()) {
          connectionBox_->addItem(storage.label(), storage.identifier());
        }
        connectionBox_->setCurrentIndex(std::max(0, connectionBox_->findData(listingConnectionId(remote_))));
      }
    });
  }
  updateBars();
  restartListing();
}

FilesView::~FilesView() {
  subscription_.cancel();
  // A read still running lands nowhere.
  ++generation_;
}

const QuilletSettings& FilesView::settings() const {
  static const QuilletSettings defaults;
  return environment_.context.settings ? environment_.context.settings->state() : defaults;
}

std::shared_ptr<TypedDirectoryFileSystem<NoteFile>> FilesView::documents() const {
  if (!environment_.context.fileSystem) return nullptr;
  return environment_.context.fileSystem->buildDocumentSystem(remote_);
}

bool FilesView::gridMode() const { return !options_.compact && settings().gridView(); }

int FilesView::gridColumns() const {
  const int width = listing_ ? listing_->width() : this->width();
  return std::max(1, (width + kListingCardSpacing) / (kFileCardWidth + kListingCardSpacing));
}

QWidget* FilesView::buildActions(QWidget* parent) {
  const AppLocalizations& l = AppLocalizations::of(parent);
  auto* bar = new QWidget(parent);
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(0, 0, 0, 0);
  viewSwitch_ = listingToolButton(QString(), l.switchView(), "filesViewSwitch", bar);
  row->addWidget(viewSwitch_);
  viewSwitch_->setVisible(!options_.compact);
  connect(viewSwitch_, &QToolButton::clicked, this, [this] {
    if (environment_.context.settings) {
      runFileAction(QStringLiteral("switch view"), environment_.context.settings->toggleGridView(),
                    environment_.context.messages, this);
    }
  });
  connectionBox_ = new QComboBox(bar);
  connectionBox_->setObjectName(QStringLiteral("filesConnection"));
  connectionBox_->setToolTip(l.source());
  connectionBox_->addItem(l.local(), QString());
  for (const ExternalStorage& storage : settings().connections().vec()) {
    connectionBox_->addItem(storage.label(), storage.identifier());
  }
  connectionBox_->setCurrentIndex(std::max(0, connectionBox_->findData(listingConnectionId(remote_))));
  connect(connectionBox_, &QComboBox::activated, this, [this](int index) {
    const QString id = connectionBox_->itemData(index).toString();
    setRemote(id.isEmpty() ? std::nullopt : settings().getRemote(id));
  });
  row->addWidget(connectionBox_);
  sortBox_ = new QComboBox(bar);
  sortBox_->setObjectName(QStringLiteral("filesSort"));
  sortBox_->setToolTip(l.sortBy());
  for (SortBy key : {SortBy::name, SortBy::created, SortBy::modified}) {
    sortBox_->addItem(listingSortLabel(key, parent), static_cast<int>(key));
  }
  sortBox_->setCurrentIndex(sortBox_->findData(static_cast<int>(sortBy_)));
  connect(sortBox_, &QComboBox::activated, this, [this](int index) {
    sortBy_ = static_cast<SortBy>(sortBox_->itemData(index).toInt());
    showListing();
    if (environment_.context.settings) {
      runFileAction(QStringLiteral("sort"), environment_.context.settings->changeSortBy(sortBy_),
                    environment_.context.messages, this);
    }
  });
  row->addWidget(sortBox_);
  orderButton_ = listingToolButton(QString(), QString(), "filesSortOrder", bar);
  connect(orderButton_, &QToolButton::clicked, this, [this] {
    sortOrder_ = sortOrder_ == SortOrder::ascending ? SortOrder::descending : SortOrder::ascending;
    updateBars();
    showListing();
    if (environment_.context.settings) {
      runFileAction(QStringLiteral("sort order"), environment_.context.settings->changeSortOrder(sortOrder_),
                    environment_.context.messages, this);
    }
  });
  row->addWidget(orderButton_);
  return bar;
}

QWidget* FilesView::buildLocationBar() {
  const AppLocalizations& l = AppLocalizations::of(parentWidget());
  auto* bar = new QWidget(this);
  bar->setObjectName(QStringLiteral("filesLocationBar"));
  bar->setFixedHeight(64);
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(0, 0, 0, 0);
  auto* create = listingToolButton(QStringLiteral("+"), VireoLocalizations::of(parentWidget()).create(), "filesCreate", bar);
  create->setPopupMode(QToolButton::InstantPopup);
  auto* menu = new QMenu(create);
  menu->setObjectName(QStringLiteral("filesCreateMenu"));
  QAction* folder = menu->addAction(l.newFolder());
  folder->setObjectName(QStringLiteral("createFolder"));
  connect(folder, &QAction::triggered, this,
          [this] { runFileAction(QStringLiteral("new folder"), createFolder(), environment_.context.messages, this); },
          Qt::QueuedConnection);
  QAction* note = menu->addAction(l.newNote());
  note->setObjectName(QStringLiteral("createNote"));
  connect(note, &QAction::triggered, this,
          [this] { runFileAction(QStringLiteral("new note"), createNote(), environment_.context.messages, this); },
          Qt::QueuedConnection);
  QAction* raw = menu->addAction(l.createRawNote());
  raw->setObjectName(QStringLiteral("createRawNote"));
  connect(raw, &QAction::triggered, this,
          [this] { runFileAction(QStringLiteral("new note"), createNote(true), environment_.context.messages, this); },
          Qt::QueuedConnection);
  create->setMenu(menu);
  row->addWidget(create);
  up_ = listingToolButton(QStringLiteral("↑"), l.goUp(), "filesUp", bar);
  up_->setAcceptDrops(true);
  up_->installEventFilter(this);
  connect(up_, &QToolButton::clicked, this, [this] { setLocation(parentFolderPath(location())); });
  row->addWidget(up_);
  location_ = new QLineEdit(bar);
  location_->setObjectName(QStringLiteral("filesLocation"));
  location_->setPlaceholderText(l.location());
  connect(location_, &QLineEdit::returnPressed, this, [this] { reloadFileSystem(); });
  connect(location_, &QLineEdit::textChanged, this, [this] { updateBars(); });
  row->addWidget(location_, 1);
  search_ = new QLineEdit(bar);
  search_->setObjectName(QStringLiteral("filesSearch"));
  search_->setPlaceholderText(l.search());
  search_->setClearButtonEnabled(true);
  search_->setFixedWidth(250);
  connect(search_, &QLineEdit::textChanged, this, [this] { showListing(); });
  row->addWidget(search_);
  return bar;
}

QWidget* FilesView::buildSelectionBar() {
  const AppLocalizations& l = AppLocalizations::of(parentWidget());
  auto* bar = new QFrame(this);
  bar->setObjectName(QStringLiteral("filesSelectionBar"));
  bar->setFrameShape(QFrame::StyledPanel);
  auto* row = new QHBoxLayout(bar);
  const auto button = [&](const QString& text, const char* name) {
    auto* b = new QPushButton(text, bar);
    b->setObjectName(QString::fromLatin1(name));
    b->setProperty("vireoVariant", QStringLiteral("text"));
    return b;
  };
  QPushButton* deselect = button(l.deselect(), "filesDeselect");
  connect(deselect, &QPushButton::clicked, this, [this] {
    selection_.clear();
    updateBars();
    showListing();
  });
  row->addWidget(deselect);
  QPushButton* invert = button(l.invertSelection(), "filesInvertSelection");
  connect(invert, &QPushButton::clicked, this, [this] { invertSelection(); });
  row->addWidget(invert);
  row->addStretch(1);
  QPushButton* move = button(l.move(), "filesMoveSelection");
  connect(move, &QPushButton::clicked, this,
          [this] { runFileAction(QStringLiteral("move"), moveSelection(), environment_.context.messages, this); });
  row->addWidget(move);
  QPushButton* remove = button(l.delete_(), "filesDeleteSelection");
  connect(remove, &QPushButton::clicked, this,
          [this] { runFileAction(QStringLiteral("delete"), deleteSelection(), environment_.context.messages, this); });
  row->addWidget(remove);
  return bar;
}

void FilesView::updateBars() {
  const bool selecting = !selection_.isEmpty();
  if (locationBar_) locationBar_->setVisible(!selecting);
  if (selectionBar_) selectionBar_->setVisible(selecting);
  if (up_) up_->setEnabled(!location().isEmpty());
  const AppLocalizations& l = AppLocalizations::of(this);
  if (orderButton_) {
    const bool ascending = sortOrder_ == SortOrder::ascending;
    orderButton_->setText(ascending ? QStringLiteral("↑") : QStringLiteral("↓"));
    orderButton_->setToolTip(ascending ? l.ascending() : l.descending());
  }
  if (viewSwitch_) viewSwitch_->setText(gridMode() ? QStringLiteral("☰") : QStringLiteral("▦"));
}

QString FilesView::location() const { return location_ ? location_->text() : QString(); }

void FilesView::setLocation(const QString& path) {
  location_->setText(listingRelativePath(path));
  restartListing();
}

void FilesView::reloadFileSystem() {
  if (recent_) recent_->reload();
  std::optional<FileEntry> initial;
  if (shown_ && shown_->location().remote() == listingConnectionId(remote_)) {
    try {
      if (GeneralFileSystem::normalizePath(shown_->location().path()) ==
          GeneralFileSystem::normalizePath(location())) {
        initial = shown_;
      }
    } catch (...) {
      // A typed path that cannot be a path lists afresh (and fails there).
    }
  }
  restartListing(initial);
}

void FilesView::setRemote(const std::optional<ExternalStorage>& remote) {
  const bool changed = listingConnectionId(remote) != listingConnectionId(remote_);
  remote_ = remote;
  if (connectionBox_) connectionBox_->setCurrentIndex(std::max(0, connectionBox_->findData(listingConnectionId(remote_))));
  if (changed) {
    location_->setText(QString());
    selection_.clear();
    restartListing();
  } else {
    reloadFileSystem();
  }
  if (options_.onRemoteChanged) options_.onRemoteChanged(remote_);
}

void FilesView::restartListing(std::optional<FileEntry> initial) {
  const int generation = ++generation_;
  if (!initial) {
    selection_.clear();
    listed_ = false;
  }
  shown_ = initial;
  error_.reset();
  updateBars();
  showListing();
  const bool readData = settings().showThumbnails();
  detach(readListing(generation, location(), readData), QStringLiteral("files listing"));
}

QCoro::Task<> FilesView::readListing(int generation, QString path, bool readData) {
  QPointer<FilesView> self(this);
  std::shared_ptr<QuilletFileSystem::DocumentSystem> store = documents();
  if (!store) co_return;
  std::optional<FileEntry> value;
  std::optional<QString> failure;
  try {
    auto initializing = store->initialize();
    co_await initializing;
    auto reading = store->getAsset(path, FetchOptions{.listLevel = 1, .readData = readData});
    value = co_await reading;
  } catch (const std::exception& error) {
    failure = QString::fromUtf8(error.what());
  } catch (...) {
    failure = QStringLiteral("Unknown error");
  }
  if (!self || generation != generation_) co_return;
  error_ = failure;
  if (!failure) {
    if (!selection_.isEmpty()) {
      QSet<QString> kept;
      if (value && value->isDirectory()) {
        for (const FileEntry& child : value->asDirectory()->assets()) {
          if (selection_.contains(child.location().path())) kept.insert(child.location().path());
        }
      }
      selection_ = kept;
    }
    if (value || !shown_) shown_ = value;
  }
  listed_ = true;
  updateBars();
  showListing();
}

void FilesView::showListing() {
  if (!listingLayout_) return;
  const int build = ++listingBuild_;
  updateBars();
  while (QLayoutItem* item = listingLayout_->takeAt(0)) {
    if (QWidget* widget = item->widget()) {
      widget->setProperty("stale", true);
      widget->hide();
      widget->deleteLater();
    }
    if (QLayout* inner = item->layout()) {
      while (QLayoutItem* cell = inner->takeAt(0)) {
        if (QWidget* widget = cell->widget()) {
          widget->setProperty("stale", true);
          widget->hide();
          widget->deleteLater();
        }
        delete cell;
      }
    }
    delete item;
  }
  const AppLocalizations& l = AppLocalizations::of(this);
  const auto message = [&](const QString& text, const char* name) {
    auto* label = new QLabel(text, listing_);
    label->setObjectName(QString::fromLatin1(name));
    label->setAlignment(Qt::AlignCenter);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    listingLayout_->addWidget(label);
  };
  if (error_) return message(*error_, "filesError");
  if (!listed_ && !shown_) return message(QStringLiteral("…"), "filesProgress");
  if (!shown_) return message(l.noElements(), "filesEmpty");
  if (!shown_->isDirectory()) return;
  const QuilletSettings& current = settings();
  const QString search = search_ ? search_->text() : QString();
  // Pointers are sorted, not the entries: GCC's warnings misread moves of
  // the entries' variant.
  std::vector<const FileEntry*> order;
  for (const FileEntry& entry : shown_->asDirectory()->assets()) {
    if (matchesFileSearch(entry, search)) order.push_back(&entry);
  }
  const SortBy sortBy = sortBy_;
  const SortOrder sortOrder = sortOrder_;
  std::stable_sort(order.begin(), order.end(), [&](const FileEntry* a, const FileEntry* b) {
    return compareFileEntries(*a, *b, sortBy, sortOrder, current) < 0;
  });
  std::vector<FileEntry> entries;
  entries.reserve(order.size());
  for (const FileEntry* entry : order) entries.push_back(*entry);
  if (entries.empty()) return message(l.noElements(), "filesEmpty");
  const bool grid = gridMode();
  QGridLayout* cells = nullptr;
  if (grid) {
    cells = new QGridLayout;
    cells->setSpacing(kListingCardSpacing);
    listingLayout_->addLayout(cells);
    columns_ = gridColumns();
  }
  if (cells) cells->setColumnStretch(columns_, 1);
  addItems(std::make_shared<const std::vector<FileEntry>>(std::move(entries)), 0, cells, build);
}

void FilesView::addItems(std::shared_ptr<const std::vector<FileEntry>> entries, std::size_t from, QGridLayout* cells,
                         int build) {
  if (build != listingBuild_) return;
  const bool grid = cells != nullptr;
  // The first screen at once, the rest in later turns of the loop, so a
  // large folder shows quickly and stays responsive.
  const std::size_t end = std::min(entries->size(), from + (from == 0 ? kListingFirstItems : kListingLaterItems));
  for (std::size_t index = from; index < end; ++index) {
    const FileEntry& entry = (*entries)[index];
    const QString path = entry.location().path();
    FileEntityOptions itemOptions{
        // "/a.qlet" from the listing and "a.qlet" from an opened entry are one file.
        .isActive = !options_.activePath.isEmpty() &&
                    listingRelativePath(path) == listingRelativePath(options_.activePath),
        .gridView = grid,
        .selected = selection_.isEmpty() ? std::nullopt : std::optional<bool>(selection_.contains(path)),
        .popoverAbove = options_.popoverAbove};
    FileEntityActions actions;
    actions.tap = [this, entry] { openEntry(entry); };
    actions.reload = [this] { reloadFileSystem(); };
    if (options_.onPreviewDocument && options_.onOpenDocument)
      actions.open = [this, location = entry.location()] { options_.onOpenDocument(location); };
    actions.selectChanged = [this, path](bool on) { setSelected(path, on); };
    actions.changed = [this, location = entry.location()](const std::optional<FileEntry>& replacement) {
      updateAsset(location, replacement);
    };
    if (entry.isDirectory()) {
      const QString folder = listingRelativePath(path);
      actions.dropped = [this, folder](const QString& dropped) {
        runFileAction(QStringLiteral("move"), moveInto(dropped, folder), environment_.context.messages, this);
      };
    }
    auto* item = new FileEntityItem(entry, environment_.context, itemOptions, std::move(actions), listing_);
    if (cells) {
      const int at = static_cast<int>(index);
      cells->addWidget(item, at / columns_, at % columns_, Qt::AlignTop | Qt::AlignLeft);
    } else {
      listingLayout_->addWidget(item);
    }
  }
  if (end < entries->size()) {
    QTimer::singleShot(0, this, [this, entries, end, cells, build] { addItems(entries, end, cells, build); });
    return;
  }
  Q_EMIT listingChanged();
}

QList<FileEntityItem*> FilesView::items() const {
  QList<FileEntityItem*> found;
  for (FileEntityItem* item : listing_->findChildren<FileEntityItem*>(QString(), Qt::FindDirectChildrenOnly)) {
    // Items of an older build wait for their deletion.
    if (item->parentWidget() == listing_ && !item->property("stale").toBool()) found.push_back(item);
  }
  // Layout order is the shown order.
  std::sort(found.begin(), found.end(), [](FileEntityItem* a, FileEntityItem* b) {
    return a->y() != b->y() ? a->y() < b->y() : a->x() < b->x();
  });
  return found;
}

void FilesView::setSelected(const QString& path, bool selected) {
  const bool before = selection_.isEmpty();
  if (selected) {
    selection_.insert(path);
  } else {
    selection_.remove(path);
  }
  updateBars();
  // Checkboxes come and go with selection mode.
  if (before != selection_.isEmpty()) showListing();
}

void FilesView::invertSelection() {
  if (!shown_ || !shown_->isDirectory()) return;
  QSet<QString> inverted;
  for (const FileEntry& entry : shown_->asDirectory()->assets()) {
    if (!selection_.contains(entry.location().path())) inverted.insert(entry.location().path());
  }
  selection_ = inverted;
  showListing();
}

void FilesView::updateAsset(const AssetLocation& location, const std::optional<FileEntry>& replacement) {
  if (!shown_ || !shown_->isDirectory()) return;
  const FileSystemDirectory<NoteFile>& folder = *shown_->asDirectory();
  if (folder.location().remote() != location.remote()) return;
  try {
    if (GeneralFileSystem::normalizePath(folder.location().path()) !=
        GeneralFileSystem::normalizePath(parentFolderPath(GeneralFileSystem::normalizePath(location.path())))) {
      return;
    }
  } catch (...) {
    return;
  }
  // An older read still under way must not undo the change.
  ++generation_;
  std::vector<FileEntry> entries;
  for (const FileEntry& entry : folder.assets()) {
    if (!(entry.location() == location)) entries.push_back(entry);
  }
  if (replacement) entries.push_back(*replacement);
  if (selection_.remove(location.path()) && replacement) selection_.insert(replacement->location().path());
  shown_ = FileEntry(folder.withAssets(List<FileEntry>(std::move(entries))));
  listed_ = true;
  showListing();
}

void FilesView::openEntry(const FileEntry& entry) {
  if (entry.isDirectory()) {
    setLocation(entry.location().path());
    return;
  }
  if (options_.onPreviewDocument) {
    options_.onPreviewDocument(entry.location());
  } else if (options_.onOpenDocument) {
    options_.onOpenDocument(entry.location());
  } else if (environment_.navigator) {
    openFile(*environment_.navigator, false, entry.location());
  }
}

QCoro::Task<> FilesView::createNote(bool textBased) {
  QPointer<FilesView> self(this);
  std::shared_ptr<QuilletFileSystem::DocumentSystem> store = documents();
  if (!store || !environment_.context.fileSystem) co_return;
  const QString folder = location();
  const std::optional<ExternalStorage> remote = remote_;
  std::shared_ptr<QuilletFileSystem::NoteDataSystem> templates = environment_.context.fileSystem->buildTemplateSystem();
  std::optional<NoteData> chosen;
  try {
    auto initializing = templates->initialize();
    co_await initializing;
    auto reading = templates->getDefaultFile(settings().defaultTemplate());
    chosen = co_await reading;
  } catch (...) {
    // Without a readable template the built-in one serves.
  }
  if (!self) co_return;
  const NoteData base = chosen ? *chosen : DocumentDefaults::createTemplate();
  auto* dialog = new NameDialog(window(), fileNameDialogOptions(AppLocalizations::of(this).newNote()));
  dialog->setObjectName(QStringLiteral("newNoteDialog"));
  auto asking = runDialogReading(dialog, [](NameDialog& d) { return d.text(); });
  const std::optional<QString> name = co_await asking;
  if (!self || !name) co_return;
  const NoteData document = createDocument(base, *name);
  const QByteArray bytes = textBased ? exportAsTextBytes(document) : document.exportAsBytes();
  const NoteFile file = addConnectionPasswordToNoteFile(remote, NoteFile(bytes));
  auto creating = store->createFileWithName(
      file, *name,
      FileNameOptions{.directory = folder, .suffix = textBased ? QStringLiteral(".tqlet") : QStringLiteral(".qlet")});
  const FileSystemFile<NoteFile> created = co_await creating;
  if (!self) co_return;
  updateAsset(created.location(), FileEntry(created));
}

QCoro::Task<> FilesView::createFolder() {
  QPointer<FilesView> self(this);
  std::shared_ptr<QuilletFileSystem::DocumentSystem> store = documents();
  if (!store) co_return;
  const QString folder = location();
  auto* dialog = new NameDialog(window(), fileNameDialogOptions(AppLocalizations::of(this).newFolder()));
  dialog->setObjectName(QStringLiteral("newFolderDialog"));
  auto asking = runDialogReading(dialog, [](NameDialog& d) { return d.text(); });
  const std::optional<QString> name = co_await asking;
  if (!self || !name) co_return;
  auto creating = store->createDirectory(folder + QLatin1Char('/') + *name);
  const FileSystemDirectory<NoteFile> created = co_await creating;
  if (!self) co_return;
  updateAsset(created.location(), FileEntry(created));
}

QCoro::Task<> FilesView::deleteSelection() {
  QPointer<FilesView> self(this);
  QStringList paths(selection_.begin(), selection_.end());
  paths.sort();
  const QString remote = listingConnectionId(remote_);
  auto deleting = deleteEntities(selectionBar_, documents(), paths, environment_.context.messages,
                                 [self, remote](const QStringList& deleted) {
                                   if (!self) return;
                                   for (const QString& path : deleted) {
                                     self->updateAsset(AssetLocation({.remote = remote, .path = path}), std::nullopt);
                                   }
                                 });
  co_await deleting;
}

QCoro::Task<> FilesView::moveSelection() {
  QPointer<FilesView> self(this);
  if (!environment_.context.fileSystem || selection_.isEmpty()) co_return;
  QStringList paths(selection_.begin(), selection_.end());
  paths.sort();
  std::vector<AssetLocation> items;
  for (const QString& path : paths) items.push_back(AssetLocation({.remote = listingConnectionId(remote_), .path = path}));
  auto asking = FileSystemAssetMoveDialog::ask(window(), items, documents(), *environment_.context.fileSystem,
                                               environment_.context.messages);
  const auto moved = co_await asking;
  if (self && moved) reloadFileSystem();
}

QCoro::Task<> FilesView::moveInto(QString path, QString folder) {
  QPointer<FilesView> self(this);
  std::shared_ptr<QuilletFileSystem::DocumentSystem> store = documents();
  if (!store || !environment_.context.settings) co_return;
  auto reading = store->getAsset(path, FetchOptions{.listLevel = 0, .readData = false});
  const std::optional<FileEntry> entry = co_await reading;
  if (!entry) co_return;
  const QString target = (folder.isEmpty() ? QString() : folder + QLatin1Char('/')) + baseNameOfPath(path);
  if (GeneralFileSystem::normalizePath(target) == GeneralFileSystem::normalizePath(path)) co_return;
  if (entry->isDirectory() && isSameOrInside(path, target)) {
    if (self && environment_.context.messages) {
      environment_.context.messages->show(UserMessage{.text = AppLocalizations::of(this).cannotMoveIntoItself()});
    }
    co_return;
  }
  auto moving = store->moveAsset(path, target);
  co_await moving;
  const QString remote = listingConnectionId(remote_);
  auto updating = environment_.context.settings->moveAssetReferences(
      AssetLocation({.remote = remote, .path = path}),
      AssetLocation({.remote = remote, .path = GeneralFileSystem::normalizePath(target)}), entry->isDirectory());
  co_await updating;
  if (self) reloadFileSystem();
}

bool FilesView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == up_ && up_->isEnabled()) {
    if (event->type() == QEvent::DragEnter) {
      auto* drag = static_cast<QDragEnterEvent*>(event);
      if (drag->mimeData()->hasFormat(QString::fromLatin1(kFileEntryMimeType))) drag->acceptProposedAction();
      return true;
    }
    if (event->type() == QEvent::Drop) {
      auto* drop = static_cast<QDropEvent*>(event);
      const QString path = QString::fromUtf8(drop->mimeData()->data(QString::fromLatin1(kFileEntryMimeType)));
      drop->acceptProposedAction();
      const QString parent = parentFolderPath(location());
      if (!path.isEmpty()) {
        QTimer::singleShot(0, this, [this, path, parent] {
          runFileAction(QStringLiteral("move"), moveInto(path, parent), environment_.context.messages, this);
        });
      }
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void FilesView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Back from a document: its changes and the history show.
  if (shownOnce_) reloadFileSystem();
  shownOnce_ = true;
}

void FilesView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (gridMode() && listed_ && gridColumns() != columns_) showListing();
}

}  // namespace quillet
