/*
 * Shows the title, path and save state of the open document and turns an edited title into a
 * rename. Changes of the document bloc and the save cubit run two refreshes, which read the
 * current state afresh instead of the one delivered. They share editsArea_: the document refresh
 * sets it and, unless the title has the focus, goes on to the save refresh, which picks the form
 * of the path by it. A submitted title runs as a coroutine that renames the current area through
 * an event, or renames the document, for some documents after saving the file under a new path.
 */
#include <application/views/editor/editor_app_bar.h>

#include <application/bloc/document_bloc.h>
#include <application/cubits/saving/document_save_cubit.h>
#include <application/i18n/app_localizations.h>
#include <application/services/quillet_file_system.h>
#include <application/cubits/settings/settings_cubit.h>
#include <application/views/editor/editor_actions.h>
#include <application/widgets/plain_text.h>
#include <async_state/async/detach.h>
#include <application/services/typed_file_systems.h>
#include <application/views/editor/editor_runtime.h>
#include <quillet_api/helpers/asset_file_type.h>
#include <quillet_api/protocol/document_event.h>
#include <material_vireo/look/scaled_font.h>
#include <material_vireo/look/vireo_theme.h>

#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace quillet {

std::optional<QString> acceptedAreaName(const DocumentPage& page, const QString& oldName, const QString& typed) {
  const QString name = typed.trimmed();
  if (name.isEmpty()) return std::nullopt;
  // Comes before the search, which would find the area itself and refuse its unchanged name. With
  // areas "A" and "B", typing " A " for "A" gives "A", while typing "B" gives none.
  if (name == oldName) return name;
  for (const Area& area : page.areas())
    if (area.name() == name) return std::nullopt;
  return name;
}

namespace {

// Null for a null state and for every kind but editing, so the cast is made only for the kind it
// fits.
const DocumentLoadSuccess* editing(const DocumentStatePtr& state) {
  return state && state->kind() == DocumentState::Kind::editing ? static_cast<const DocumentLoadSuccess*>(state.get())
                                                                : nullptr;
}

// Losing the focus submits the title, as Enter does.
class TitleField : public QLineEdit {
 public:
  using QLineEdit::QLineEdit;
  std::function<void()> onFocusLost;

  // The title box takes its widest (300) where the bar has room and shrinks
  // to 100 where it has not, whatever the font: what follows it keeps its
  // place.
  QSize sizeHint() const override { return QSize(maximumWidth(), QLineEdit::sizeHint().height()); }

 protected:
  void focusOutEvent(QFocusEvent* event) override {
    // The base class goes first, so the line edit has dealt with the loss of focus before the
    // title is submitted.
    QLineEdit::focusOutEvent(event);
    if (onFocusLost) onFocusLost();
  }
};

// Opens the main menu under the whole bar rather than under its button,
// which sits in the bar's middle: the menu would cover the path line.
class BelowBarPlacement : public QObject {
 public:
  // The menu it filters is its parent, so the filter is deleted together with the menu.
  BelowBarPlacement(QWidget* bar, QWidget* button, QMenu* menu) : QObject(menu), bar_(bar), button_(button) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show) {
      auto* menu = static_cast<QMenu*>(watched);
      const int top = bar_->mapToGlobal(QPoint(0, bar_->height())).y();
      // Only a menu that opened downward over the bar is moved. With the button's top at 10 and
      // the bar's bottom at 48, a menu at 44 goes to 48, while one that opened upward to -200
      // stays.
      if (menu->y() < top && menu->y() >= button_->mapToGlobal(QPoint()).y()) menu->move(menu->x(), top);
    }
    return false;
  }

 private:
  QWidget* bar_;
  QWidget* button_;
};

}  // namespace

EditorAppBar::EditorAppBar(EditorRuntime& runtime, const EditorActions& actions, const AppBarFactory& windowPart,
                           EditorAppBarParts parts, QWidget* parent)
    : QWidget(parent), runtime_(runtime), actions_(&actions) {
  setObjectName(QStringLiteral("editorAppBar"));
  const AppLocalizations& l = AppLocalizations::of(parent ? parent : this);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(8, 0, 0, 0);
  row->setSpacing(8);

  // The condition both makes and stores the button: without a factory, or when it gives null,
  // menuButton_ stays null and the row starts with the title.
  if (parts.menu && (menuButton_ = parts.menu(this))) {
    menuButton_->setMinimumSize(40, 40);
    row->addWidget(menuButton_);
    // The menu is looked up once, here, so the factory must have set it on the button before
    // returning.
    if (auto* button = qobject_cast<QToolButton*>(menuButton_); button && button->menu())
      button->menu()->installEventFilter(new BelowBarPlacement(this, button, button->menu()));
  }

  auto* titleColumn = new QVBoxLayout();
  titleColumn->setSpacing(0);
  auto* field = new TitleField(this);
  title_ = field;
  title_->setObjectName(QStringLiteral("titleField"));
  title_->setPlaceholderText(l.untitled());
  title_->setFrame(false);
  title_->setMinimumWidth(100);
  title_->setMaximumWidth(300);
  title_->setFont(scaledFont(title_->font(), 1.2));
  path_ = new QLabel(this);
  path_->setObjectName(QStringLiteral("pathLabel"));
  // File and area names are the user's text, never markup.
  path_->setTextFormat(Qt::PlainText);
  path_->setFont(scaledFont(path_->font(), 0.85));
  titleColumn->addWidget(title_);
  titleColumn->addWidget(path_);
  row->addLayout(titleColumn);

  if (parts.search)
    if (QWidget* search = parts.search(this)) row->addWidget(search);
  save_ = new QToolButton(this);
  save_->setObjectName(QStringLiteral("saveButton"));
  save_->setAutoRaise(true);
  save_->setMinimumWidth(42);
  // The result is dropped: while no action serves SaveIntent, a click does nothing.
  connect(save_, &QToolButton::clicked, this, [this] { actions_->invoke({QStringLiteral("SaveIntent"), {}}); });
  row->addWidget(save_);
  toolbarSlot_ = new QHBoxLayout();
  toolbarSlot_->setContentsMargins(0, 0, 0, 0);
  row->addLayout(toolbarSlot_, 3);

  // The rest drags the window and holds the window buttons.
  if (windowPart) {
    if (QWidget* window = windowPart(QString(), this)) row->addWidget(window, 1);
  } else {
    row->addStretch(1);
  }

  connect(title_, &QLineEdit::returnPressed, this, [this] { submitTitle(); });
  field->onFocusLost = [this] { submitTitle(); };

  documentSubscription_ = runtime_.bloc().subscribe([this](const DocumentStatePtr&) { refreshFromDocument(); });
  saveSubscription_ =
      runtime_.saveCubit().holder().subscribe([this](const DocumentSaveState&) { refreshFromSaveState(); });
  // Fills the bar at once instead of waiting for the first change of either source.
  refreshFromDocument();
  refreshFromSaveState();
}

void EditorAppBar::paintEvent(QPaintEvent*) {
  // A scheme that leaves the container colour unset falls back to its plain surface colour.
  const ColorScheme& s = VireoTheme::of(this).scheme;
  QPainter(this).fillRect(rect(), s.surfaceContainer.isValid() ? s.surfaceContainer : s.surface);
}

void EditorAppBar::refreshFromDocument() {
  const DocumentStatePtr state = runtime_.bloc().state();
  const DocumentLoadSuccess* success = editing(state);
  const DocumentLoaded* loaded = asLoaded(state);
  // An area counts only in an editing state and while the page still has one of that name;
  // otherwise the field shows the document's name.
  const std::optional<Area> area = success && !success->currentAreaName().isEmpty()
                                       ? success->page().getAreaByName(success->currentAreaName())
                                       : std::nullopt;
  // Set before the focus check below, so editsArea() is right even while the user is typing.
  editsArea_ = area.has_value();
  // A field being edited is never overwritten.
  if (title_->hasFocus()) return;
  const QString text = editsArea_ ? area->name() : loaded ? loaded->metadata().name() : QString();
  // Setting an equal text would still move the cursor to the end and clear the undo history.
  if (title_->text() != text) title_->setText(text);
  refreshFromSaveState();
}

void EditorAppBar::refreshFromSaveState() {
  // Once the cubit is closed, the bar keeps what it showed last.
  if (runtime_.saveCubit().isClosed()) return;
  const AppLocalizations& l = AppLocalizations::of(this);
  const DocumentSaveState& state = runtime_.saveCubit().state();
  QString text;
  QString tip;
  // The order decides: a running save hides a delayed one, and a delayed save hides saved and
  // unsaved. An unsaved document whose save is waiting therefore shows the delay mark, not the
  // dot.
  if (state.saved() == SaveState::saving) {
    text = QStringLiteral("\u231B");
    tip = l.saving();
  } else if (state.isSaveDelayed()) {
    text = QStringLiteral("\u23F2");
    tip = l.saveDelayed();
  } else if (state.saved() == SaveState::saved) {
    text = QStringLiteral("\u2714");
    tip = l.saved();
  } else if (state.saved() == SaveState::unsaved) {
    text = QStringLiteral("\u25CF");
    tip = l.unsaved();
  } else {
    text = QStringLiteral("\u25CB");
    tip = l.readOnly();
  }
  save_->setText(text);
  save_->setToolTip(tip);
  save_->setAccessibleName(tip);
  // Unsaved changes or a waiting save make the button clickable; a document that is merely saved
  // or read-only shows its mark on a disabled button.
  save_->setEnabled(state.saved() == SaveState::unsaved || state.isSaveDelayed());
  // A host that keeps the document itself leaves no save to offer.
  save_->setHidden(state.embedding() && !state.embedding()->save());

  const AssetLocation& location = state.location();
  path_->setToolTip(plainToolTip(location.identifier()));
  // An area gets the path without its leading slash in every case. For a document, "/Notes/a.qlet"
  // is shown as "Notes/a.qlet", but an absolute path keeps its slash, as it would name another
  // place without it.
  if (editsArea_) {
    path_->setText(location.pathWithoutLeadingSlash());
  } else if (location.path().isEmpty()) {
    path_->clear();
  } else if (!location.absolute() && state.saved() != SaveState::absoluteRead) {
    path_->setText(location.pathWithoutLeadingSlash());
  } else {
    path_->setText(location.path());
  }
}

void EditorAppBar::submitTitle() {
  // Enter and the loss of focus that may follow run one after the other.
  if (submitting_) return;
  // Cleared by the guard in submit(), not here, since the coroutine may still be waiting for a
  // save when this method returns.
  submitting_ = true;
  detach(submit(QPointer<EditorAppBar>(this), title_->text()), QStringLiteral("rename"));
}

QCoro::Task<> EditorAppBar::submit(QPointer<EditorAppBar> self, QString value) {
  // The destructor runs at each co_return and also when an awaited call throws, so the title can
  // be submitted again. The guarded pointer skips the flag if the bar was destroyed during a wait.
  struct Done {
    QPointer<EditorAppBar> bar;
    ~Done() {
      if (bar) bar->submitting_ = false;
    }
  } done{self};
  const DocumentStatePtr state = self->runtime_.bloc().state();
  const DocumentLoadSuccess* success = editing(state);
  if (!success) co_return;
  const QString areaName = success->currentAreaName();
  const std::optional<Area> area = areaName.isEmpty() ? std::nullopt : success->page().getAreaByName(areaName);
  if (area) {
    const std::optional<QString> accepted = acceptedAreaName(success->page(), areaName, value);
    if (!accepted) {
      // Refused: the field shows the area's name again.
      self->title_->setText(areaName);
    } else if (*accepted != areaName) {
      // The area here is a copy with the new name; the page itself changes when the bloc handles
      // the event.
      self->runtime_.bloc().add(AreaChanged({.name = areaName,
                                             .area = area->withName(*accepted),
                                             .moveContents = false,
                                             .pageName = success->pageName()}));
    } else if (self->title_->text() != *accepted) {
      // The name is the same but the text differs, as with spaces around it: " Plan " typed for
      // "Plan" renames nothing and shows "Plan" again.
      self->title_->setText(*accepted);
    }
    co_return;
  }
  // Leaving the field without an edit ends here, with no save and no event. Unlike an area's name,
  // the document's is taken as typed, untrimmed.
  if (value == success->metadata().name()) co_return;
  DocumentSaveCubit& save = self->runtime_.saveCubit();
  // State and location are copied, since the save below may change the cubit's state and the old
  // location is needed after it.
  const DocumentSaveState saveState = save.state();
  const AssetLocation old = saveState.location();
  const std::optional<AssetFileType> type = fileType(old);
  const bool documentFile = type == AssetFileType::note || type == AssetFileType::textNote;
  // A document that started new here follows its name with its file; one
  // opened from a file keeps the file's name.
  if (!saveState.embedding() && saveState.isCreating() && documentFile && !old.path().isEmpty() && !old.absolute() &&
      state->fileSystem()) {
    QuilletFileSystem& fileSystem = *state->fileSystem();
    const auto connection = fileSystem.settings().state().getRemote(old.remote());
    const auto store = fileSystem.buildDocumentSystem(connection);
    // "/Notes/a.qlet" has its last slash at 6, which gives the folder "/Notes". Both "/a.qlet" and
    // "a.qlet" give an empty folder, and then no directory is passed.
    const qsizetype slash = old.path().lastIndexOf(u'/');
    const QString folder = slash < 0 ? QString() : old.path().left(slash);
    const QString path = store->convertNameToFileSystem(
        value, FileNameOptions{
                   .directory = folder.isEmpty() ? std::nullopt : std::optional<QString>(folder),
                   .suffix = type == AssetFileType::textNote ? QStringLiteral(".tqlet") : QStringLiteral(".qlet")});
    // The callback captures the bloc and not the bar, because the bar may be gone while the save
    // runs.
    DocumentBloc* bloc = &self->runtime_.bloc();
    auto saving = save.save([bloc] { return bloc->state(); }, nullptr, nullptr,
                            {.force = true, .location = old.withPath(path), .name = value});
    // A failed save leaves the old file and the name: the error ends here.
    const AssetLocation written = co_await saving;
    // The old file is deleted only after the save has returned, and only if the new one has
    // another path or remote; at the same place the delete would remove what was just written.
    // References to the old location move last.
    if (!written.path().isEmpty() && (written.path() != old.path() || written.remote() != old.remote())) {
      auto deleting = store->deleteAsset(old.path());
      co_await deleting;
      auto moving = fileSystem.settings().moveAssetReferences(old, written);
      co_await moving;
    }
    // The bar may have been destroyed during the waits, and the event below is sent through it.
    if (!self) co_return;
  }
  // Documents that keep their file come straight here: only the name in their description changes.
  self->runtime_.bloc().add(DocumentDescriptionChanged({.name = value}));
}

}  // namespace quillet
