#include <application/views/files/file_entity_item.h>

#include <application/api/credentials/connection_encryption.h>
#include <application/api/messages/user_messages.h>
#include <application/api/open/launch_links.h>
#include <application/cubits/settings/settings_cubit.h>
#include <application/dialogs/dialog_run.h>
#include <application/i18n/app_localizations.h>
#include <application/renderers/visualizer/enum_visualizers.h>
#include <application/renderers/visualizer/icon_font.h>
#include <application/services/quillet_file_system.h>
#include <application/views/files/file_action.h>
#include <application/views/files/file_deletion.h>
#include <application/views/files/file_system_asset_move_dialog.h>
#include <application/widgets/files/file_name_display.h>
#include <material_vireo/dialogs/name_dialog.h>
#include <material_vireo/look/vireo_theme.h>
#include <quillet_api/helpers/asset_file_type.h>
#include <quillet_api/models/document/file_metadata.h>
#include <quillet_api/models/document/note_display.h>
#include <quillet_api/models/document/note_file.h>
#include <tov_file_system/api/typed_directory_file_system.h>
#include <tov_file_system_api/names/name_validators.h>

#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDrag>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace quillet {

namespace {

constexpr int kEntityHoldMs = 500;

bool entityIsDav(const std::optional<ExternalStorage>& connection) {
  return connection && connection->typeValue() == "dav";
}

QIcon entityLockIcon(QColor tint) { return iconOf(iconGlyph("toolbar.lock"), tint, 24, QStringLiteral("L")); }

}  // namespace

QString fileEntityDateText(const QDateTime& time, const QLocale& locale) {
  const QDateTime local = time.toLocalTime();
  return locale.toString(local.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
         local.time().toString(QStringLiteral("HH:mm"));
}

FileEntityItem::FileEntityItem(FileEntry entry, FileEntityContext context, FileEntityOptions options,
                               FileEntityActions actions, QWidget* parent)
    : QFrame(parent),
      entry_(std::move(entry)),
      context_(context),
      options_(options),
      actions_(std::move(actions)) {
  setObjectName(QStringLiteral("fileEntityItem"));
  setProperty("entryPath", entry_.location().path());
  setProperty("active", options_.isActive);
  setFrameShape(options_.gridView ? QFrame::StyledPanel : QFrame::NoFrame);
  setAcceptDrops(entry_.isDirectory());
  setCursor(Qt::PointingHandCursor);
  hold_.setSingleShot(true);
  hold_.setInterval(kEntityHoldMs);
  connect(&hold_, &QTimer::timeout, this, [this] { dragArmed_ = pressed_; });
  readDisplay();
  if (options_.gridView) {
    buildCard();
  } else {
    buildList();
  }
}

std::shared_ptr<TypedDirectoryFileSystem<NoteFile>> FileEntityItem::store() const {
  if (!context_.fileSystem || !context_.settings) return nullptr;
  return context_.fileSystem->buildDocumentSystem(context_.settings->state().getRemote(entry_.location().remote()));
}

void FileEntityItem::readDisplay() {
  const auto* file = entry_.asFile();
  if (!file) return;
  try {
    const std::optional<ExternalStorage> connection =
        context_.settings ? context_.settings->state().getRemote(entry_.location().remote()) : std::nullopt;
    const bool showThumbnails = context_.settings && context_.settings->state().showThumbnails();
    const bool encrypted = file->data() && file->data()->isEncrypted();
    const bool hasPassword = encrypted && readConnectionEncryptionPassword(connection).has_value();
    std::shared_ptr<const NoteDisplay> display;
    if (file->data() && (showThumbnails || hasPassword)) display = displayConnectionNoteFile(connection, *file->data());
    std::optional<FileMetadata> metadata = display ? display->getMetadata() : std::nullopt;
    locked_ = encrypted && !metadata;
    if (metadata) {
      std::optional<QByteArray> thumbnail = display->getThumbnail();
      if (showThumbnails && thumbnail && !thumbnail->isEmpty()) thumbnailBytes_ = thumbnail;
    }
    std::optional<QDateTime> modified = metadata ? metadata->updatedAt() : std::nullopt;
    if (!modified || !modified->isValid()) modified = file->lastModified();
    if (modified && modified->isValid()) modifiedText_ = fileEntityDateText(*modified, locale());
  } catch (...) {
    // An unreadable document keeps its type icon and shows no thumbnail.
    thumbnailBytes_.reset();
  }
}

QCheckBox* FileEntityItem::buildCheck() {
  check_ = new QCheckBox(this);
  check_->setObjectName(QStringLiteral("fileEntitySelect"));
  check_->setChecked(options_.selected.value_or(false));
  connect(check_, &QCheckBox::toggled, this, [this](bool on) {
    if (actions_.selectChanged) actions_.selectChanged(on);
  });
  return check_;
}

void FileEntityItem::buildMenuButton() {
  menuButton_ = new QToolButton(this);
  menuButton_->setObjectName(QStringLiteral("fileEntityMenu"));
  menuButton_->setAutoRaise(true);
  menuButton_->setText(QStringLiteral("⋮"));
  menuButton_->setToolTip(AppLocalizations::of(this).actions());
  connect(menuButton_, &QToolButton::clicked, this, [this] {
    QMenu* menu = buildMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(menuButton_->mapToGlobal(QPoint(0, menuButton_->height())));
  });
}

void FileEntityItem::showIcon(QSize area, int glyphSize) {
  const ColorScheme& scheme = VireoTheme::of(this).scheme;
  if (thumbnailBytes_) {
    QPixmap pixmap;
    pixmap.loadFromData(*thumbnailBytes_);
    icon_->setPixmap(pixmap.scaled(area, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    thumbnail_ = icon_;
  } else if (entry_.isDirectory()) {
    icon_->setPixmap(QApplication::style()->standardIcon(QStyle::SP_DirIcon).pixmap(glyphSize));
  } else if (locked_) {
    icon_->setPixmap(entityLockIcon(scheme.onSurface).pixmap(glyphSize));
  } else {
    const std::optional<AssetFileType> type = fileType(entry_.location());
    icon_->setPixmap(iconOf(assetFileTypeIcon(type.value_or(AssetFileType::note)), scheme.onSurface, glyphSize,
                            QStringLiteral("F"))
                         .pixmap(glyphSize));
  }
}

void FileEntityItem::buildList() {
  const ColorScheme& scheme = VireoTheme::of(this).scheme;
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(8, 4, 4, 4);
  row->setSpacing(12);
  if (options_.selected) row->addWidget(buildCheck());
  icon_ = new QLabel(this);
  icon_->setObjectName(QStringLiteral("fileEntityIcon"));
  icon_->setFixedSize(thumbnailBytes_ ? QSize(56, 32) : QSize(32, 32));
  showIcon(icon_->size(), 24);
  row->addWidget(icon_);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(0);
  const bool hide = context_.settings && context_.settings->state().hideExtension();
  name_ = new FileNameDisplay(entry_.location().path(), entry_.isDirectory(), hide, this);
  texts->addWidget(name_);
  date_ = new QLabel(modifiedText_, this);
  date_->setObjectName(QStringLiteral("fileEntityDate"));
  date_->setVisible(!modifiedText_.isEmpty());
  texts->addWidget(date_);
  row->addLayout(texts, 1);
  buildMenuButton();
  row->addWidget(menuButton_);
  if (options_.isActive) setStyleSheet(QStringLiteral("#fileEntityItem { background: %1; border-radius: 8px; }")
                                           .arg(scheme.secondaryContainer.name()));
}

void FileEntityItem::buildCard() {
  setFixedWidth(kFileCardWidth);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(6, 6, 6, 6);
  auto* top = new QHBoxLayout;
  if (options_.selected) top->addWidget(buildCheck());
  top->addStretch(1);
  buildMenuButton();
  top->addWidget(menuButton_);
  column->addLayout(top);
  icon_ = new QLabel(this);
  icon_->setObjectName(QStringLiteral("fileEntityIcon"));
  icon_->setAlignment(Qt::AlignCenter);
  icon_->setFixedHeight((kFileCardWidth - 12) * 9 / 16);
  showIcon(QSize(kFileCardWidth - 12, icon_->height()), 48);
  column->addWidget(icon_);
  const bool hide = context_.settings && context_.settings->state().hideExtension();
  name_ = new FileNameDisplay(entry_.location().path(), entry_.isDirectory(), hide, this);
  column->addWidget(name_);
  date_ = new QLabel(modifiedText_, this);
  date_->setObjectName(QStringLiteral("fileEntityDate"));
  date_->setVisible(!modifiedText_.isEmpty());
  column->addWidget(date_);
}

QMenu* FileEntityItem::buildMenu(QWidget* parent) {
  const AppLocalizations& l = AppLocalizations::of(this);
  auto* menu = new QMenu(l.actions(), parent);
  menu->setObjectName(QStringLiteral("fileEntityContextMenu"));
  QPointer<FileEntityItem> self(this);
  const auto add = [&](const QString& text, const char* name, auto fn) {
    QAction* action = menu->addAction(text);
    action->setObjectName(QString::fromLatin1(name));
    // Queued: the menu closes before a dialog opens.
    connect(action, &QAction::triggered, this, fn, Qt::QueuedConnection);
  };
  if (actions_.open && entry_.asFile()) {
    add(l.open(), "openEntry", [this] {
      if (actions_.open) actions_.open();
    });
  }
  const std::optional<ExternalStorage> connection =
      context_.settings ? context_.settings->state().getRemote(entry_.location().remote()) : std::nullopt;
  if (!entityIsDav(connection)) add(l.revealInFileExplorer(), "revealEntry", [this] { reveal(); });
  const bool starred = context_.settings && context_.settings->state().isStarred(entry_.location());
  add(starred ? l.unstar() : l.star(), "starEntry", [this] { toggleStar(); });
  if (!options_.selected && actions_.selectChanged) {
    add(l.select(), "selectEntry", [this] {
      if (actions_.selectChanged) actions_.selectChanged(true);
    });
  }
  add(l.move(), "moveEntry", [this] { moveByDialog(); });
  add(l.rename(), "renameEntry", [this] { rename(); });
  add(l.delete_(), "deleteEntry", [this] { remove(); });
  return menu;
}

void FileEntityItem::reveal() {
  std::shared_ptr<TypedDirectoryFileSystem<NoteFile>> documents = store();
  if (!documents) return;
  QPointer<FileEntityItem> self(this);
  const QString path = entry_.location().path();
  const bool folder = entry_.isDirectory();
  UserMessages* messages = context_.messages;
  const QString failed = AppLocalizations::of(this).error();
  runFileAction(
      QStringLiteral("reveal"),
      [](std::shared_ptr<TypedDirectoryFileSystem<NoteFile>> documents, QString path, bool folder,
         UserMessages* messages, QString failed) -> QCoro::Task<> {
        auto resolving = documents->fileSystem()->getAbsolutePath(path);
        const QString absolute = co_await resolving;
        if (!revealPath(absolute, folder) && messages) messages->show(UserMessage{.text = failed});
      }(documents, path, folder, messages, failed),
      messages, this);
}

void FileEntityItem::toggleStar() {
  if (!context_.settings) return;
  runFileAction(QStringLiteral("star"), context_.settings->toggleStarred(entry_.location()), context_.messages, this);
}

void FileEntityItem::rename() {
  std::shared_ptr<TypedDirectoryFileSystem<NoteFile>> documents = store();
  if (!documents || !context_.settings) return;
  const QString current = entry_.isDirectory() ? baseNameOfPath(entry_.location().path())
                                               : entry_.location().fileNameWithoutExtension();
  QPointer<FileEntityItem> self(this);
  runFileAction(
      QStringLiteral("rename"),
      [](QPointer<FileEntityItem> self, std::shared_ptr<TypedDirectoryFileSystem<NoteFile>> documents,
         SettingsCubit* settings, FileEntry entry, QString current) -> QCoro::Task<> {
        const AppLocalizations& l = AppLocalizations::of(self);
        NameDialogOptions options = fileNameDialogOptions(l.rename(), current);
        options.button = l.rename();
        auto* dialog = new NameDialog(self->window(), std::move(options));
        dialog->setObjectName(QStringLiteral("renameDialog"));
        auto asking = runDialogReading(dialog, [](NameDialog& d) { return d.text(); });
        const std::optional<QString> name = co_await asking;
        if (!name || *name == current) co_return;
        auto renaming = renameDocumentAsset(documents, *settings, entry, *name);
        const std::optional<FileEntry> renamed = co_await renaming;
        if (self && renamed && self->actions_.changed) {
          // The callback may delete this item.
          std::function<void(std::optional<FileEntry>)> changed = self->actions_.changed;
          changed(renamed);
        }
      }(self, documents, context_.settings, entry_, current),
      context_.messages, this);
}

void FileEntityItem::remove() {
  std::shared_ptr<TypedDirectoryFileSystem<NoteFile>> documents = store();
  if (!documents) return;
  std::function<void(std::optional<FileEntry>)> changed = actions_.changed;
  runFileAction(QStringLiteral("delete"),
                deleteEntities(this, documents, {entry_.location().path()}, context_.messages,
                               [changed](const QStringList& deleted) {
                                 if (!deleted.isEmpty() && changed) changed(std::nullopt);
                               }),
                context_.messages, this);
}

void FileEntityItem::moveByDialog() {
  std::shared_ptr<TypedDirectoryFileSystem<NoteFile>> documents = store();
  if (!documents || !context_.fileSystem) return;
  std::function<void()> reload = actions_.reload;
  runFileAction(
      QStringLiteral("move"),
      [](QWidget* parent, AssetLocation location, std::shared_ptr<TypedDirectoryFileSystem<NoteFile>> documents,
         QuilletFileSystem* fileSystem, UserMessages* messages, std::function<void()> reload) -> QCoro::Task<> {
        auto asking = FileSystemAssetMoveDialog::ask(parent, {location}, documents, *fileSystem, messages);
        const auto moved = co_await asking;
        if (moved && reload) reload();
      }(window(), entry_.location(), documents, context_.fileSystem, context_.messages, reload),
      context_.messages, this);
}

void FileEntityItem::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    pressed_ = true;
    dragArmed_ = false;
    pressAt_ = event->position().toPoint();
    hold_.start();
  }
  QFrame::mousePressEvent(event);
}

void FileEntityItem::mouseMoveEvent(QMouseEvent* event) {
  if (!pressed_ || !dragArmed_) return QFrame::mouseMoveEvent(event);
  if ((event->position().toPoint() - pressAt_).manhattanLength() < QApplication::startDragDistance()) return;
  pressed_ = false;
  dragArmed_ = false;
  auto* drag = new QDrag(this);
  auto* mime = new QMimeData;
  mime->setData(QString::fromLatin1(kFileEntryMimeType), entry_.location().path().toUtf8());
  mime->setText(entry_.location().path());
  drag->setMimeData(mime);
  QLabel card(baseNameOfPath(entry_.location().path()));
  card.setFixedWidth(kFileCardWidth);
  card.setMargin(8);
  card.adjustSize();
  drag->setPixmap(card.grab());
  drag->exec(Qt::MoveAction);
}

void FileEntityItem::mouseReleaseEvent(QMouseEvent* event) {
  const bool tapped = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
  pressed_ = false;
  dragArmed_ = false;
  hold_.stop();
  QFrame::mouseReleaseEvent(event);
  if (tapped && actions_.tap) {
    // The tap may replace the listing and with it this item.
    std::function<void()> tap = actions_.tap;
    tap();
  }
}

void FileEntityItem::contextMenuEvent(QContextMenuEvent* event) {
  QMenu* menu = buildMenu(this);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(event->globalPos());
}

void FileEntityItem::dragEnterEvent(QDragEnterEvent* event) {
  const QMimeData* mime = event->mimeData();
  if (!entry_.isDirectory() || !mime->hasFormat(QString::fromLatin1(kFileEntryMimeType))) return;
  // Everything but the folder itself.
  if (QString::fromUtf8(mime->data(QString::fromLatin1(kFileEntryMimeType))) == entry_.location().path()) return;
  event->acceptProposedAction();
}

void FileEntityItem::dropEvent(QDropEvent* event) {
  const QString path = QString::fromUtf8(event->mimeData()->data(QString::fromLatin1(kFileEntryMimeType)));
  if (path.isEmpty() || path == entry_.location().path()) return;
  event->acceptProposedAction();
  if (actions_.dropped) {
    std::function<void(const QString&)> dropped = actions_.dropped;
    // After the drag has ended, so the listing may be rebuilt.
    QTimer::singleShot(0, this, [dropped, path] { dropped(path); });
  }
}

}  // namespace quillet
