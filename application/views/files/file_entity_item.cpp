/*
 * Draws one listed file or folder as a list row or a grid card and runs the actions a user can
 * start on it. The constructor builds the widgets and then asks for the document's display, which
 * arrives from the loader's cache, from a later callback or from an inline description;
 * applyDisplay turns it into a picture and date chips. Buttons, the menu and a double click on the
 * name lead to the same action methods, which start coroutines through runFileAction. Those
 * coroutines may outlive the item, because a finished action can make the browser rebuild its
 * listing, so they carry copies of what they need or a QPointer. Dragging runs through the mouse
 * handlers, which share pressed_, dragArmed_ and the hold_ timer.
 */
#include <application/views/files/file_entity_item.h>

#include <application/api/credentials/connection_encryption.h>
#include <application/api/messages/user_messages.h>
#include <application/api/open/launch_links.h>
#include <application/api/save/export_helpers.h>
#include <application/cubits/settings/settings_cubit.h>
#include <application/dialogs/dialog_run.h>
#include <application/i18n/app_localizations.h>
#include <application/renderers/visualizer/enum_visualizers.h>
#include <application/renderers/visualizer/icon_font.h>
#include <application/services/quillet_file_system.h>
#include <application/views/files/file_action.h>
#include <application/views/files/file_deletion.h>
#include <application/views/files/file_entity_display.h>
#include <application/views/files/file_system_asset_move_dialog.h>
#include <application/views/sync/file_sync_status_button.h>
#include <application/widgets/files/file_name_display.h>
#include <material_vireo/dialogs/name_dialog.h>
#include <material_vireo/look/scaled_font.h>
#include <material_vireo/look/vireo_theme.h>
#include <quillet_api/helpers/asset_file_type.h>
#include <quillet_api/models/document/note_data.h>
#include <quillet_api/models/document/note_file.h>
#include <application/services/typed_file_systems.h>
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
#include <QToolButton>
#include <QVBoxLayout>

namespace quillet {

namespace {

// How long the left button must stay down before moving the pointer can start a drag.
constexpr int kEntityHoldMs = 500;
constexpr int kRowLeadingWidth = 64;
constexpr int kCardPictureHeight = 96;
constexpr int kSideActionsWidth = 96;
constexpr int kDateColumnWidth = 120;

// An entry without a connection counts as not being WebDAV, so it gets the reveal action and no
// sync state.
bool entityIsDav(const std::optional<ExternalStorage>& connection) {
  return connection && connection->typeValue() == "dav";
}

QIcon entityLockIcon(QColor tint, int size) {
  return iconOf(iconGlyph("toolbar.lock"), tint, size, QStringLiteral("L"));
}

}  // namespace

// The date and the time are both taken from the converted local time, so they agree around
// midnight: 22:30 UTC in a zone two hours ahead gives the next day's date and 00:30.
QString fileEntityDateText(const QDateTime& time, const QLocale& locale) {
  const QDateTime local = time.toLocalTime();
  return locale.toString(local.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
         local.time().toString(QStringLiteral("HH:mm"));
}

// The widest limit is tested first and each limit belongs to the wider arrangement: 840 is
// desktop, 839 and 600 are tablet, 599 is phone.
FileRowWidth fileRowWidthFor(int width) {
  if (width >= 840) return FileRowWidth::desktop;
  if (width >= 600) return FileRowWidth::tablet;
  return FileRowWidth::phone;
}

// The order matters: the flags and properties come first, then the widgets, and the display
// request last, because it writes to the icon and the chips that buildCard or buildList creates.
FileEntityItem::FileEntityItem(FileEntry entry, FileEntityContext context, FileEntityOptions options,
                               FileEntityActions actions, QWidget* parent)
    : QFrame(parent),
      entry_(std::move(entry)),
      context_(context),
      options_(options),
      actions_(std::move(actions)) {
  // The style sheet below selects by this name, so the highlight stays on the item's own frame and
  // does not spread to its child widgets. Both must be changed together.
  setObjectName(QStringLiteral("fileEntityItem"));
  setProperty("entryPath", entry_.location().path());
  setProperty("active", options_.isActive);
  const bool emphasised = options_.isActive || options_.selected.value_or(false);
  setProperty("emphasised", emphasised);
  setFrameShape(options_.gridView ? QFrame::StyledPanel : QFrame::NoFrame);
  // A file never gets drag events; dragEnterEvent relies on the same rule for folders.
  setAcceptDrops(entry_.isDirectory());
  setCursor(Qt::PointingHandCursor);
  hold_.setSingleShot(true);
  hold_.setInterval(kEntityHoldMs);
  // The timer only arms the drag; mouseMoveEvent starts it once the pointer has moved far enough.
  // A release stops the timer before it can arm anything.
  connect(&hold_, &QTimer::timeout, this, [this] { dragArmed_ = pressed_; });
  if (options_.gridView) {
    buildCard();
  } else {
    buildList();
  }
  if (emphasised) {
    const ColorScheme& scheme = VireoTheme::of(this).scheme;
    QString style =
        QStringLiteral("#fileEntityItem { background: %1; border-radius: 8px;%2 }")
            .arg(scheme.secondaryContainer.name(),
                 options_.isActive ? QStringLiteral(" border: 1px solid %1;").arg(scheme.primary.name()) : QString());
    setStyleSheet(style);
  }
  // With a cached or inline display this emits described before the constructor returns, when
  // nobody can be connected yet. A caller should look at isDescribed() first and wait for the
  // signal only if that is false.
  requestDisplay();
}

FileEntityItem::~FileEntityItem() = default;

bool FileEntityItem::showsLock() const { return display_ && display_->locked; }

// Looked up on each call instead of being stored, so an action sees the connection as the settings
// hold it at that moment.
std::optional<ExternalStorage> FileEntityItem::connection() const {
  return context_.settings ? context_.settings->state().getRemote(entry_.location().remote()) : std::nullopt;
}

// Null without a file system or settings. The actions that touch documents check for this and
// quietly do nothing.
std::shared_ptr<TypedDirectoryFileSystem<NoteFile>> FileEntityItem::store() const {
  if (!context_.fileSystem || !context_.settings) return nullptr;
  return context_.fileSystem->buildDocumentSystem(connection());
}

// Picks the cheapest way to a display: none for a folder or when there is nothing to read, an
// inline description without a loader, a remembered display, and last a request to the loader.
void FileEntityItem::requestDisplay() {
  // The folder or type icon at once; a thumbnail replaces it when read.
  if (!display_) showPicture();
  if (!entry_.asFile()) {
    // Counts as described although no signal follows, since nothing will arrive later.
    described_ = true;
    return;
  }
  const bool thumbnails = context_.settings && context_.settings->state().showThumbnails();
  const bool hasData = entry_.asFile()->data().has_value();
  // With thumbnails off nothing is opened unless the listing read the bytes.
  if (!thumbnails && !hasData) {
    described_ = true;
    return;
  }
  // The password belongs to the connection, not to the document, and is passed along so that an
  // encrypted file can be opened or shown as locked.
  const std::optional<QString> password = readConnectionEncryptionPassword(connection());
  // Without a loader nothing is read from the store: bytes that came with the listing are
  // described here on the UI thread, and otherwise an empty display is applied, which leaves the
  // type icon and the listed modification date.
  if (!options_.displays) {
    const QByteArray bytes = hasData ? entry_.asFile()->data()->data() : QByteArray();
    applyDisplay(hasData ? std::make_shared<const FileEntityDisplay>(describeFileEntity(bytes, password, thumbnails))
                         : std::make_shared<const FileEntityDisplay>());
    return;
  }
  // A fresh display ends the request here. A stale one is shown and the request still goes out, so
  // described can be emitted twice for one item: once for the stale display and once for its
  // replacement.
  const FileDisplayLoader::Cached known = options_.displays->cached(entry_);
  if (known.display) {
    applyDisplay(known.display);
    if (known.fresh) return;
    // Stale from the listing before: shown until the fresh one comes.
    described_ = false;
  }
  // The item is also passed as the receiver, which lets the loader drop the callback when the item
  // is gone; the guarded pointer covers the call itself.
  QPointer<FileEntityItem> self(this);
  options_.displays->request(entry_, store(), password, thumbnails, this,
                             [self](std::shared_ptr<const FileEntityDisplay> display) {
                               if (self) self->applyDisplay(std::move(display));
                             });
}

// Runs for stale, fresh and inline displays alike and may run more than once, so it sets the
// picture and both chips anew each time instead of adding to them.
void FileEntityItem::applyDisplay(std::shared_ptr<const FileEntityDisplay> display) {
  display_ = std::move(display);
  described_ = true;
  showPicture();
  const auto* file = entry_.asFile();
  // The date stored in the document wins over the one the file system listed, which is used when
  // the metadata is absent or its date is invalid. The created date has no such fallback.
  std::optional<QDateTime> modified = display_ && display_->metadata ? display_->metadata->updatedAt() : std::nullopt;
  if ((!modified || !modified->isValid()) && file) modified = file->lastModified();
  const std::optional<QDateTime> created =
      display_ && display_->metadata ? display_->metadata->createdAt() : std::nullopt;
  const auto setChip = [this](QLabel* chip, const std::optional<QDateTime>& time) {
    if (!chip) return;
    const bool shown = time && time->isValid();
    chip->setText(shown ? fileEntityDateText(*time, locale()) : QString());
    // A collapsed row leaves both chips out of its layouts, so showing one there would paint it
    // over the row's other contents.
    chip->setVisible(shown && !options_.collapsed);
  };
  setChip(date_, modified);
  setChip(created_, created);
  Q_EMIT described();
}

// Chooses by priority: thumbnail, folder icon, lock, then the icon of the file type. It is called
// once before a display exists and again for each display that is applied.
void FileEntityItem::showPicture() {
  if (!icon_) return;
  const ColorScheme& scheme = VireoTheme::of(this).scheme;
  showsThumbnail_ = display_ && !display_->thumbnail.isNull();
  if (showsThumbnail_) {
    const QPixmap pixmap = QPixmap::fromImage(display_->thumbnail);
    // Scales until the whole area is covered and then cuts from the top left, so any excess is
    // lost at the right or the bottom. A 256 by 144 thumbnail in a row's 64 by 36 area shrinks to
    // exactly that size and loses nothing.
    icon_->setPixmap(pixmap.scaled(pictureSize_, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation)
                         .copy(QRect(QPoint(0, 0), pictureSize_)));
  } else if (entry_.isDirectory()) {
    icon_->setPixmap(iconOf(iconGlyph("storage.local"), scheme.primary, glyphSize_, QStringLiteral("D")).pixmap(glyphSize_));
  } else if (display_ && display_->locked) {
    icon_->setPixmap(entityLockIcon(scheme.onSurface, glyphSize_).pixmap(glyphSize_));
  } else {
    // A location whose type is not recognised gets the icon of a note.
    const std::optional<AssetFileType> type = fileType(entry_.location());
    icon_->setPixmap(
        iconOf(assetFileTypeIcon(type.value_or(AssetFileType::note)), scheme.onSurface, glyphSize_, QStringLiteral("F"))
            .pixmap(glyphSize_));
  }
  icon_->setProperty("thumbnail", showsThumbnail_);
}

QCheckBox* FileEntityItem::buildCheck() {
  check_ = new QCheckBox(this);
  check_->setObjectName(QStringLiteral("fileEntitySelect"));
  // Set before the signal is connected, so building a checked box does not report a selection
  // change.
  check_->setChecked(options_.selected.value_or(false));
  connect(check_, &QCheckBox::toggled, this, [this](bool on) {
    if (actions_.selectChanged) actions_.selectChanged(on);
  });
  return check_;
}

// The filled flag both tints the glyph and makes the button a checked toggle; the star uses it to
// show that the entry is starred. The button starts as a child of the item, and callers move it
// into their own container where needed.
QToolButton* FileEntityItem::iconButton(const char* glyph, const QString& tooltip, const char* name, bool filled) {
  const ColorScheme& scheme = VireoTheme::of(this).scheme;
  auto* button = new QToolButton(this);
  button->setObjectName(QString::fromLatin1(name));
  button->setAutoRaise(true);
  button->setToolTip(tooltip);
  button->setIconSize(QSize(20, 20));
  QIcon icon =
      iconOf(iconGlyph(glyph), filled ? scheme.primary : scheme.onSurfaceVariant, 20, tooltip.left(1).toUpper());
  button->setCheckable(filled);
  button->setChecked(filled);
  button->setIcon(icon);
  return button;
}

QToolButton* FileEntityItem::buildMenuButton() {
  menuButton_ = iconButton("files.more", AppLocalizations::of(this).actions(), "fileEntityMenu");
  connect(menuButton_, &QToolButton::clicked, this, [this] {
    // Built anew for each click, so its entries match the current star and connection. popup
    // returns at once, which is why the menu has to delete itself when it closes.
    QMenu* menu = buildMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(menuButton_->mapToGlobal(QPoint(0, menuButton_->height())));
  });
  return menuButton_;
}

// Starts hidden and without text; applyDisplay shows it once there is a valid date. A folder never
// gets that far, so its chips stay hidden.
QLabel* FileEntityItem::dateChip(const QString& tooltip, const char* name) {
  auto* chip = new QLabel(this);
  chip->setObjectName(QString::fromLatin1(name));
  chip->setToolTip(tooltip);
  chip->setTextFormat(Qt::PlainText);
  chip->setFont(scaledFont(chip->font(), 0.85));
  chip->hide();
  return chip;
}

// Returns null when the connection is not WebDAV or there is no sync service, so callers must test
// the result before placing it.
QWidget* FileEntityItem::buildSyncStatus() {
  if (!entityIsDav(connection()) || !context_.sync) return nullptr;
  return new FileSyncStatusButton(entry_.location(), entry_.isDirectory(), context_.sync, context_.settings,
                                  context_.messages, this);
}

QWidget* FileEntityItem::buildActionsRow() {
  const AppLocalizations& l = AppLocalizations::of(this);
  auto* actions = new QWidget(this);
  auto* row = new QHBoxLayout(actions);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  if (QWidget* sync = buildSyncStatus()) {
    sync->setParent(actions);
    row->addWidget(sync);
  }
  const bool starred = context_.settings && context_.settings->state().isStarred(entry_.location());
  QToolButton* star = iconButton("files.star", starred ? l.unstar() : l.star(), "fileEntityStar", starred);
  star->setParent(actions);
  connect(star, &QToolButton::clicked, this, [this] { toggleStar(); });
  row->addWidget(star);
  QToolButton* move = iconButton("files.move", l.move(), "fileEntityMove");
  move->setParent(actions);
  connect(move, &QToolButton::clicked, this, [this] { moveByDialog(); });
  row->addWidget(move);
  return actions;
}

// The fixed width and the leading stretch keep the delete button in the same place in each row,
// although a folder has no export button beside it.
QWidget* FileEntityItem::buildSideActions() {
  const AppLocalizations& l = AppLocalizations::of(this);
  auto* side = new QWidget(this);
  side->setFixedWidth(kSideActionsWidth);
  auto* row = new QHBoxLayout(side);
  row->setContentsMargins(0, 0, 0, 0);
  row->addStretch(1);
  if (entry_.asFile()) {
    QToolButton* exporting = iconButton("files.export", l.export_(), "fileEntityExport");
    exporting->setParent(side);
    connect(exporting, &QToolButton::clicked, this, [this] { exportDocument(); });
    row->addWidget(exporting);
  }
  QToolButton* remove = iconButton("files.delete", l.delete_(), "fileEntityDelete");
  remove->setParent(side);
  connect(remove, &QToolButton::clicked, this, [this] { this->remove(); });
  row->addWidget(remove);
  return side;
}

// Lays the row out from left to right: checkbox, picture, name with its dates, then the actions.
// The width class and the collapsed flag decide where the dates go and whether buttons or a single
// menu button follow.
void FileEntityItem::buildList() {
  const AppLocalizations& l = AppLocalizations::of(this);
  const FileRowWidth width = options_.width;
  const bool phone = width == FileRowWidth::phone;
  auto* outer = new QHBoxLayout(this);
  outer->setContentsMargins(8, 2, 4, 2);
  outer->setSpacing(8);
  // The checkbox stays on wider rows; on a phone it comes with selection mode.
  if (!phone || options_.selected) outer->addWidget(buildCheck());
  icon_ = new QLabel(this);
  icon_->setObjectName(QStringLiteral("fileEntityIcon"));
  icon_->setAlignment(Qt::AlignCenter);
  // The picture is 16:9 like the stored thumbnails: 64 * 9 / 16 = 36 pixels high.
  pictureSize_ = QSize(kRowLeadingWidth, kRowLeadingWidth * 9 / 16);
  icon_->setFixedSize(pictureSize_);
  glyphSize_ = 24;
  outer->addWidget(icon_);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  const bool hide = context_.settings && context_.settings->state().hideExtension();
  auto* nameRow = new QHBoxLayout;
  name_ = new FileNameDisplay(entry_.location().path(), entry_.isDirectory(), hide, this);
  name_->setToolTip(baseNameOfPath(entry_.location().path()));
  nameRow->addWidget(name_, 1);
  if (!phone) {
    QToolButton* renameButton = iconButton("files.rename", l.rename(), "fileEntityRename");
    connect(renameButton, &QToolButton::clicked, this, [this] { rename(); });
    nameRow->addWidget(renameButton);
  }
  texts->addLayout(nameRow);
  date_ = dateChip(l.modified(), "fileEntityDate");
  created_ = dateChip(l.created(), "fileEntityCreated");
  // A row 700 wide is a tablet row and puts the dates under the name; at 900 they get a column of
  // their own further down. A collapsed row takes neither path, and its chips stay hidden.
  const bool chipsBelow = width != FileRowWidth::desktop && !options_.collapsed;
  if (chipsBelow) {
    auto* chips = new QHBoxLayout;
    chips->setSpacing(4);
    chips->addWidget(date_);
    chips->addWidget(created_);
    chips->addStretch(1);
    texts->addLayout(chips);
  }
  outer->addLayout(texts, 1);
  // Narrow and collapsed rows stop here: the menu button stands in for the separate action
  // buttons, since the menu offers the same actions.
  if (options_.collapsed || phone) {
    outer->addWidget(buildMenuButton());
    return;
  }
  if (width == FileRowWidth::desktop) {
    // As wide in every row, so that the buttons after it line up.
    auto* chips = new QWidget(this);
    chips->setFixedWidth(kDateColumnWidth);
    auto* stacked = new QVBoxLayout(chips);
    stacked->setContentsMargins(0, 0, 0, 0);
    stacked->setSpacing(4);
    date_->setParent(chips);
    created_->setParent(chips);
    stacked->addWidget(date_, 0, Qt::AlignRight);
    stacked->addWidget(created_, 0, Qt::AlignRight);
    outer->addSpacing(32);
    outer->addWidget(chips);
    outer->addSpacing(32);
  }
  outer->addWidget(buildActionsRow());
  outer->addWidget(buildSideActions());
}

// The card has a fixed size, and the picture area stacks two layers: the label, placed by hand,
// and over it a grid layout holding the corner controls.
void FileEntityItem::buildCard() {
  setFixedSize(kFileCardWidth, kFileCardHeight);
  const AppLocalizations& l = AppLocalizations::of(this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(4, 4, 4, 4);
  column->setSpacing(2);
  auto* picture = new QWidget(this);
  picture->setFixedHeight(kCardPictureHeight);
  // Created before the corner controls, so it lies beneath them, and kept out of the grid, so it
  // can fill the whole area behind them.
  icon_ = new QLabel(picture);
  icon_->setObjectName(QStringLiteral("fileEntityIcon"));
  icon_->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
  // The 8 pixels are the column's left and right margins of 4 each; changing the margins means
  // changing this too.
  pictureSize_ = QSize(kFileCardWidth - 8, kCardPictureHeight);
  icon_->setGeometry(QRect(QPoint(0, 0), pictureSize_));
  glyphSize_ = 48;
  // The corners over the picture: the checkbox, the menu, the sync state.
  auto* corners = new QGridLayout(picture);
  corners->setContentsMargins(0, 0, 0, 0);
  // Tests whether there is a selection state at all, not its value: an unselected card still shows
  // an empty box while the value is present.
  if (options_.selected) {
    QCheckBox* check = buildCheck();
    check->setParent(picture);
    corners->addWidget(check, 0, 0, Qt::AlignTop | Qt::AlignLeft);
  }
  QToolButton* menu = buildMenuButton();
  menu->setParent(picture);
  corners->addWidget(menu, 0, 1, Qt::AlignTop | Qt::AlignRight);
  if (QWidget* sync = buildSyncStatus()) {
    sync->setParent(picture);
    corners->addWidget(sync, 1, 0, Qt::AlignBottom | Qt::AlignLeft);
  }
  corners->setRowStretch(1, 1);
  column->addWidget(picture);
  date_ = dateChip(l.modified(), "fileEntityDate");
  created_ = dateChip(l.created(), "fileEntityCreated");
  date_->setFixedHeight(16);
  created_->setFixedHeight(16);
  column->addWidget(date_);
  column->addWidget(created_);
  // Takes up the space that hidden chips leave, so the name stays at the bottom of the card
  // whether or not there are dates.
  column->addStretch(1);
  const bool hide = context_.settings && context_.settings->state().hideExtension();
  name_ = new FileNameDisplay(entry_.location().path(), entry_.isDirectory(), hide, this);
  name_->setToolTip(baseNameOfPath(entry_.location().path()));
  name_->setFixedHeight(32);
  column->addWidget(name_);
}

// Reads the star, the connection and the selection state at the time of the call, so a menu should
// be built for each opening and not kept.
QMenu* FileEntityItem::buildMenu(QWidget* parent) {
  const AppLocalizations& l = AppLocalizations::of(this);
  auto* menu = new QMenu(l.actions(), parent);
  menu->setObjectName(QStringLiteral("fileEntityContextMenu"));
  // The item is the context of the connection, so a queued action is dropped if the item is
  // destroyed before it runs.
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
  const bool dav = entityIsDav(connection());
  if (!dav) add(l.revealInFileExplorer(), "revealEntry", [this] { reveal(); });
  if (dav) {
    FileSyncStatusButton::addMenuEntry(menu, entry_.location(), entry_.isDirectory(), context_.sync, context_.settings,
                                       context_.messages);
  }
  const bool starred = context_.settings && context_.settings->state().isStarred(entry_.location());
  add(starred ? l.unstar() : l.star(), "starEntry", [this] { toggleStar(); });
  // Offered only while the item has no selection state; once it has one, the checkbox does this
  // job.
  if (!options_.selected && actions_.selectChanged) {
    add(l.select(), "selectEntry", [this] {
      if (actions_.selectChanged) actions_.selectChanged(true);
    });
  }
  add(l.move(), "moveEntry", [this] { moveByDialog(); });
  add(l.rename(), "renameEntry", [this] { rename(); });
  if (entry_.asFile()) add(l.export_(), "exportEntry", [this] { exportDocument(); });
  add(l.delete_(), "deleteEntry", [this] { remove(); });
  return menu;
}

void FileEntityItem::reveal() {
  std::shared_ptr<TypedDirectoryFileSystem<NoteFile>> documents = store();
  if (!documents) return;
  const QString path = entry_.location().path();
  const bool folder = entry_.isDirectory();
  UserMessages* messages = context_.messages;
  const QString failed = AppLocalizations::of(this).error();
  // The coroutine takes its values as parameters because they are copied into its frame. Captures
  // would live in the temporary lambda, which is gone after this statement while the coroutine may
  // still be waiting.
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

void FileEntityItem::exportDocument() {
  std::shared_ptr<TypedDirectoryFileSystem<NoteFile>> documents = store();
  if (!documents || !entry_.asFile()) return;
  UserMessages* messages = context_.messages;
  runFileAction(
      QStringLiteral("export"),
      [](QPointer<FileEntityItem> self, std::shared_ptr<TypedDirectoryFileSystem<NoteFile>> documents, FileEntry entry,
         UserMessages* messages) -> QCoro::Task<> {
        auto loading = loadFileSystemNoteData(documents, entry);
        const std::optional<NoteData> document = co_await loading;
        // Loading can take long enough for the listing to be rebuilt and this item deleted. The
        // check must come before the item is used for its texts or its window.
        if (!self) co_return;
        if (!document) {
          if (messages) messages->show(UserMessage{.text = AppLocalizations::of(self).error()});
          co_return;
        }
        // The dialog's parent outlives a listing rebuilt meanwhile.
        auto exporting = exportData(self->window(), *document, false);
        co_await exporting;
      }(this, documents, entry_, messages),
      messages, this);
}

void FileEntityItem::toggleStar() {
  if (!context_.settings) return;
  runFileAction(QStringLiteral("star"), context_.settings->toggleStarred(entry_.location()), context_.messages, this);
}

void FileEntityItem::rename() {
  std::shared_ptr<TypedDirectoryFileSystem<NoteFile>> documents = store();
  if (!documents || !context_.fileSystem) return;
  // A file is offered without its extension and a folder with its full name. The same text is
  // compared with the answer later, so it has to be the one the dialog starts from.
  const QString current = entry_.isDirectory() ? baseNameOfPath(entry_.location().path())
                                               : entry_.location().fileNameWithoutExtension();
  QPointer<FileEntityItem> self(this);
  // The list is told even when a listing meanwhile replaced this item: that
  // listing may have read the folder before the rename.
  std::function<void(std::optional<FileEntry>)> changed = actions_.changed;
  runFileAction(
      QStringLiteral("rename"),
      [](QPointer<FileEntityItem> self, std::shared_ptr<TypedDirectoryFileSystem<NoteFile>> documents,
         QuilletFileSystem* fileSystem, FileEntry entry, QString current,
         std::function<void(std::optional<FileEntry>)> changed) -> QCoro::Task<> {
        // The item can be used freely up to the first co_await, since the coroutine starts running
        // as soon as it is called. After that await the code works only with its own copies.
        const AppLocalizations& l = AppLocalizations::of(self);
        NameDialogOptions options = fileNameDialogOptions(l.rename(), current);
        options.button = l.rename();
        auto* dialog = new NameDialog(self->window(), std::move(options));
        dialog->setObjectName(QStringLiteral("renameDialog"));
        auto asking = runDialogReading(dialog, [](NameDialog& d) { return d.text(); });
        const std::optional<QString> name = co_await asking;
        // A cancelled dialog and an unchanged name both end here, without touching the store or
        // telling the list.
        if (!name || *name == current) co_return;
        auto renaming = renameDocumentAsset(documents, *fileSystem, entry, *name);
        const std::optional<FileEntry> renamed = co_await renaming;
        // The callback may delete this item.
        if (renamed && changed) changed(renamed);
      }(self, documents, context_.fileSystem, entry_, current, std::move(changed)),
      context_.messages, this);
}

void FileEntityItem::remove() {
  std::shared_ptr<TypedDirectoryFileSystem<NoteFile>> documents = store();
  if (!documents) return;
  // Copied out of the item, so the list can still be told about the deletion after the item itself
  // is gone.
  std::function<void(std::optional<FileEntry>)> changed = actions_.changed;
  runFileAction(QStringLiteral("delete"),
                deleteEntities(this, {documents, context_.fileSystem, entry_.location().remote()},
                               {entry_.location().path()}, context_.messages,
                               [changed](const QStringList& deleted) {
                                 // An empty value tells the list that the entry has no
                                 // replacement, unlike a rename, which passes the new entry. When
                                 // nothing was deleted the list is not told at all.
                                 if (!deleted.isEmpty() && changed) changed(std::nullopt);
                               }),
                context_.messages, this);
}

void FileEntityItem::moveByDialog() {
  std::shared_ptr<TypedDirectoryFileSystem<NoteFile>> documents = store();
  if (!documents || !context_.fileSystem) return;
  std::function<void()> reload = actions_.reload;
  // The dialog gets the window as its parent, not the item, and the coroutine holds no pointer to
  // the item, so a listing rebuilt while the dialog is open does not disturb the move.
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

// Starts both possible outcomes: a release inside the item becomes a tap, and a press held long
// enough may become a drag.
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
  // Measured from where the press began, including movement made before the hold time was up. From
  // (10, 10) to (18, 16) is 8 + 6 = 14, which passes a start distance of 10.
  if ((event->position().toPoint() - pressAt_).manhattanLength() < QApplication::startDragDistance()) return;
  // Both flags are cleared before exec, which blocks until the drop. Otherwise a release seen
  // afterwards would count as a tap on the dragged entry.
  pressed_ = false;
  dragArmed_ = false;
  auto* drag = new QDrag(this);
  auto* mime = new QMimeData;
  // Folders accept the private type and compare its path with their own; the plain text is there
  // for other drop targets.
  mime->setData(QString::fromLatin1(kFileEntryMimeType), entry_.location().path().toUtf8());
  mime->setText(entry_.location().path());
  drag->setMimeData(mime);
  // Never shown: the label exists only to be painted into the picture that follows the pointer.
  QLabel card(baseNameOfPath(entry_.location().path()));
  card.setFixedWidth(200);
  card.setMargin(8);
  card.adjustSize();
  drag->setPixmap(card.grab());
  drag->exec(Qt::MoveAction);
}

void FileEntityItem::mouseReleaseEvent(QMouseEvent* event) {
  // Worked out before the flags are reset. A long press without a drag still counts as a tap,
  // while a release outside the item or after a drag does not.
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

void FileEntityItem::mouseDoubleClickEvent(QMouseEvent* event) {
  // A double tap on the name renames.
  if (name_ && name_->geometry().contains(name_->parentWidget()->mapFrom(this, event->position().toPoint()))) {
    rename();
    return;
  }
  // The base class treats a double click as another press and calls mousePressEvent, so the second
  // release counts as a tap too. The rename above returns early and avoids that.
  QFrame::mouseDoubleClickEvent(event);
}

void FileEntityItem::contextMenuEvent(QContextMenuEvent* event) {
  QMenu* menu = buildMenu(this);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(event->globalPos());
}

void FileEntityItem::dragEnterEvent(QDragEnterEvent* event) {
  const QMimeData* mime = event->mimeData();
  // Leaving the event unaccepted refuses the drag, and Qt then sends this item no drop for it.
  if (!entry_.isDirectory() || !mime->hasFormat(QString::fromLatin1(kFileEntryMimeType))) return;
  // Everything but the folder itself.
  if (QString::fromUtf8(mime->data(QString::fromLatin1(kFileEntryMimeType))) == entry_.location().path()) return;
  event->acceptProposedAction();
}

void FileEntityItem::dropEvent(QDropEvent* event) {
  const QString path = QString::fromUtf8(event->mimeData()->data(QString::fromLatin1(kFileEntryMimeType)));
  // The path is empty when the drag carried no entry of this application; such a drop, or a folder
  // dropped on itself, is ignored.
  if (path.isEmpty() || path == entry_.location().path()) return;
  event->acceptProposedAction();
  if (actions_.dropped) {
    // Copied so that the delayed call does not reach back into the item. The timer is bound to the
    // item, so the call is dropped if the item goes first.
    std::function<void(const QString&)> dropped = actions_.dropped;
    // After the drag has ended, so the listing may be rebuilt.
    QTimer::singleShot(0, this, [dropped, path] { dropped(path); });
  }
}

}  // namespace quillet
