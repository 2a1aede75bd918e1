/*
 * Lists stored and core templates, lets the user search, select, export and delete them, and opens
 * a new document from one. load() reads the store and the core templates and commits them
 * together; rebuild() then draws the list, the selection bar and the details pane from the
 * members. Search, selection, settings and column changes only call rebuild(), while a new
 * connection or background goes through load(). Work that suspends holds the dialog through a
 * QPointer and checks it before touching it again, as the dialog may close meanwhile.
 */
#include <application/dialogs/templates/template_dialog.h>

#include <application/api/open/help_links.h>
#include <application/api/save/export_helpers.h>
#include <application/bloc/document_bloc.h>
#include <application/bloc/document_state.h>
#include <application/cubits/document_snapshots.h>
#include <application/cubits/settings/settings_cubit.h>
#include <application/dialogs/delete_dialog.h>
#include <application/dialogs/dialog_run.h>
#include <application/dialogs/templates/template_details_view.h>
#include <application/dialogs/templates/template_entries.h>
#include <application/i18n/app_localizations.h>
#include <application/models/document_defaults.h>
#include <application/renderers/visualizer/icon_font.h>
#include <application/services/export/batch_export.h>
#include <application/views/navigation/open_new_document.h>
#include <application/widgets/files/file_name_pattern_field.h>
#include <async_state/async/detach.h>
#include <material_vireo/dialogs/bottom_sheet.h>
#include <material_vireo/l10n/vireo_localizations.h>
#include <material_vireo/look/vireo_theme.h>
#include <material_vireo/widgets/kit_texts.h>
#include <quillet_api/models/document/file_metadata.h>
#include <application/services/typed_file_systems.h>

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <map>

namespace quillet {

namespace {

// Below this screen width the entries are rows that open a bottom sheet; from it on they are cards
// beside a details pane.
constexpr int kTemplateCompactBelow = 840;
constexpr int kTemplateCardWidth = 200;

QIcon templateDialogIcon(const char* name, const QWidget* context, int size = 24) {
  return iconOf(iconGlyph(name), VireoTheme::of(context).scheme.onSurfaceVariant, size, QStringLiteral("T"));
}

QString shownTemplateName(const NoteData& templ) {
  const std::optional<FileMetadata> metadata = templ.getMetadata();
  return metadata ? metadata->name() : QString();
}

// Expects the search text in lower case already. A template without a name matches every search,
// so it cannot be lost from the list, and an empty search matches all.
bool matchesSearch(const NoteData& templ, const QString& search) {
  const QString name = shownTemplateName(templ);
  return name.isEmpty() || name.toLower().contains(search);
}

QToolButton* templateHeaderButton(const char* icon, const QString& tooltip, const char* name, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setAutoRaise(true);
  button->setIcon(templateDialogIcon(icon, parent));
  button->setToolTip(tooltip);
  return button;
}

// The export menu of the header and of the selection bar.
QToolButton* templateExportMenu(QWidget* parent, const char* name) {
  const AppLocalizations& l = AppLocalizations::of(parent);
  QToolButton* button = templateHeaderButton("template.export", l.export_(), name, parent);
  button->setPopupMode(QToolButton::InstantPopup);
  auto* menu = new QMenu(button);
  // The entries are only named here; whoever asks for the menu finds them by these names and
  // connects them, because the header exports everything and the selection bar only what is
  // selected.
  menu->addAction(l.packagedFile())->setObjectName(QStringLiteral("exportPackaged"));
  menu->addAction(l.rawFile())->setObjectName(QStringLiteral("exportRaw"));
  button->setMenu(menu);
  return button;
}

// Runs while the dialog's base class is still being constructed, so the buttons get the outer
// parent and are wired later, in the constructor, by object name. Renaming one here breaks its
// lookup there.
AlertOptions templateDialogOptions(QWidget* parent, bool withBloc) {
  const AppLocalizations& l = AppLocalizations::of(parent);
  QList<QWidget*> actions{templateHeaderButton("template.help", l.help(), "templateHelp", parent),
                          templateHeaderButton("storage.local", l.connection(), "templateConnection", parent),
                          templateExportMenu(parent, "templateExport")};
  if (withBloc) actions.push_back(templateHeaderButton("template.create", VireoLocalizations::of(parent).create(),
                                               "createTemplate", parent));
  return {.title = l.templates(),
          .leading = templateHeaderButton("template.close", KitTexts::close(), "closeTemplates", parent),
          .headerActions = actions,
          .constraints = QSize(1200, 800)};
}

// Wraps a core template as a file so that the same cards and rows can show it. It has no place in
// the store: the path is just its name and the remote is empty.
TemplateFile coreTemplateFile(const NoteData& templ) {
  return TemplateFile({.location = AssetLocation({.remote = QString(), .path = shownTemplateName(templ)}), .data = templ});
}

}  // namespace

std::vector<TemplateFile> filterTemplates(const std::vector<TemplateFile>& files, const QString& search) {
  const QString lower = search.toLower();
  std::vector<TemplateFile> kept;
  // A file without data has no name to compare, so it is kept whatever the search is.
  for (const TemplateFile& file : files)
    if (!file.data() || matchesSearch(*file.data(), lower)) kept.push_back(file);
  return kept;
}

std::vector<std::pair<QString, std::vector<TemplateFile>>> groupTemplates(const std::vector<TemplateFile>& files) {
  // The map sorts the groups by directory, while files keep their order within a group. Files
  // directly in the root may report "." or an empty parent; both join "/", so "a.qlet" and
  // "/b.qlet" do not end up in two groups.
  std::map<QString, std::vector<TemplateFile>> groups;
  for (const TemplateFile& file : files) {
    QString parent = file.location().parent();
    if (parent == QStringLiteral(".") || parent.isEmpty()) parent = QStringLiteral("/");
    groups[parent].push_back(file);
  }
  return {groups.begin(), groups.end()};
}

// The base class is initialised before context_, so context.bloc is read for the options before
// the context is moved away.
TemplateDialog::TemplateDialog(QWidget* parent, TemplateDialogContext context)
    : ResponsiveAlertDialog(parent, 600, templateDialogOptions(parent, context.bloc != nullptr),
                            [](bool) {
                              auto* content = new QWidget;
                              content->setObjectName(QStringLiteral("templateContent"));
                              return content;
                            }),
      context_(std::move(context)) {
  setObjectName(QStringLiteral("templateDialog"));
  // Without a file system store_ stays null and load() brings only the core templates.
  if (context_.fileSystem) store_ = context_.fileSystem->buildDefaultTemplateSystem();
  background_ = VireoTheme::of(parent).scheme.dark ? PatternBackground::dark : PatternBackground::light;
  connect(findChild<QToolButton*>(QStringLiteral("closeTemplates")), &QToolButton::clicked, this, &QDialog::reject);
  connect(findChild<QToolButton*>(QStringLiteral("templateHelp")), &QToolButton::clicked, this,
          [this] { openHelp(this, {QStringLiteral("templates")}); });
  QToolButton* exporting = findChild<QToolButton*>(QStringLiteral("templateExport"));
  // The false round wires the packaged entry, the true round the raw one. Both export all stored
  // templates, whatever is selected.
  for (const bool textBased : {false, true}) {
    QAction* entry = exporting->menu()->findChild<QAction*>(textBased ? QStringLiteral("exportRaw")
                                                                      : QStringLiteral("exportPackaged"));
    connect(entry, &QAction::triggered, this, [this, textBased] {
      runTemplateAction(QStringLiteral("export templates"), exportTemplates(false, textBased), this);
    });
  }
  // Null when no document is open, since the options then leave the button out.
  createButton_ = findChild<QToolButton*>(QStringLiteral("createTemplate"));
  if (createButton_) connect(createButton_, &QToolButton::clicked, this, &TemplateDialog::showCreateDialog);

  // The connection: the local storage, then the configured ones; with none
  // configured the button reloads.
  QToolButton* connection = findChild<QToolButton*>(QStringLiteral("templateConnection"));
  const std::vector<ExternalStorage> connections =
      context_.settings ? std::vector<ExternalStorage>(context_.settings->state().connections().begin(),
                                                       context_.settings->state().connections().end())
                        : std::vector<ExternalStorage>();
  if (connections.empty()) {
    connection->setIcon(templateDialogIcon("template.refresh", this));
    connection->setToolTip(AppLocalizations::of(this).refresh());
    connect(connection, &QToolButton::clicked, this, [this] { useConnection(std::nullopt); });
  } else {
    connection->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(connection);
    QAction* local = menu->addAction(templateDialogIcon("storage.local", this), AppLocalizations::of(this).local());
    local->setObjectName(QStringLiteral("connectionLocal"));
    connect(local, &QAction::triggered, this, [this] { useConnection(std::nullopt); });
    menu->addSeparator();
    for (const ExternalStorage& storage : connections) {
      QAction* entry = menu->addAction(templateDialogIcon("storage.dav", this), storage.identifier());
      entry->setObjectName(QStringLiteral("connectionEntry"));
      connect(entry, &QAction::triggered, this, [this, storage] { useConnection(storage); });
    }
    connection->setMenu(menu);
  }

  QWidget* content = findChild<QWidget*>(QStringLiteral("templateContent"));
  auto* layout = new QVBoxLayout(content);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(buildContent());

  if (context_.settings) {
    // The lambda keeps its own copy of the last settings to compare with; that copy changes on
    // each call, which is why the lambda is mutable.
    settingsSubscription_ = context_.settings->subscribe([this, last = context_.settings->state()](
                                                             const QuilletSettings& settings) mutable {
      // Only what the entries show: favourites, the default and thumbnails.
      const bool shown = settings.favoriteTemplates() != last.favoriteTemplates() ||
                         settings.defaultTemplate() != last.defaultTemplate() ||
                         settings.showThumbnails() != last.showThumbnails();
      // Updated even when nothing shown has changed, so the next call compares with the newest
      // settings.
      last = settings;
      if (shown) rebuild();
    });
  }
  // Comes last: load() runs at once up to its first suspension, and the rebuild() in that part
  // needs the widgets built above.
  detach(load(), QStringLiteral("loading the templates"));
}

// Makes the number of any running load() outdated, so one that resumes during destruction does not
// write its result.
TemplateDialog::~TemplateDialog() { ++generation_; }

// Builds the fixed frame: search field, list and selection bar on the left, details pane on the
// right, sharing the width two to one. rebuild() later swaps the list's content and shows or hides
// the rest.
QWidget* TemplateDialog::buildContent() {
  auto* root = new QWidget;
  auto* row = new QHBoxLayout(root);
  row->setContentsMargins(0, 0, 0, 0);
  auto* left = new QWidget(root);
  auto* column = new QVBoxLayout(left);
  column->setContentsMargins(0, 0, 0, 0);
  search_ = new QLineEdit(left);
  search_->setObjectName(QStringLiteral("templateSearch"));
  search_->setPlaceholderText(AppLocalizations::of(this).search());
  search_->addAction(templateDialogIcon("template.search", this), QLineEdit::LeadingPosition);
  search_->setClearButtonEnabled(true);
  connect(search_, &QLineEdit::textChanged, this, [this] { rebuild(); });
  column->addWidget(search_);
  scroll_ = new QScrollArea(left);
  scroll_->setObjectName(QStringLiteral("templateList"));
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  column->addWidget(scroll_, 1);
  selectionBar_ = new QWidget(left);
  selectionBar_->setObjectName(QStringLiteral("templateSelectionBar"));
  column->addWidget(selectionBar_, 0, Qt::AlignHCenter);
  buildSelectionBar();
  row->addWidget(left, 2);
  pane_ = new QWidget(root);
  pane_->setObjectName(QStringLiteral("templateDetailsPane"));
  paneLayout_ = new QVBoxLayout(pane_);
  paneLayout_->setContentsMargins(8, 0, 0, 0);
  emptyDetails_ = new QLabel(AppLocalizations::of(this).noItemSelected(), pane_);
  emptyDetails_->setAlignment(Qt::AlignCenter);
  paneLayout_->addWidget(emptyDetails_);
  row->addWidget(pane_, 1);
  return root;
}

void TemplateDialog::buildSelectionBar() {
  const AppLocalizations& l = AppLocalizations::of(this);
  auto* bar = new QHBoxLayout(selectionBar_);
  bar->setContentsMargins(8, 4, 8, 4);
  QToolButton* invert = templateHeaderButton("template.invert", l.invertSelection(), "invertSelection", selectionBar_);
  connect(invert, &QToolButton::clicked, this, &TemplateDialog::invertSelection);
  bar->addWidget(invert);
  QToolButton* all = templateHeaderButton("template.selectAll", l.selectAll(), "selectAll", selectionBar_);
  connect(all, &QToolButton::clicked, this, &TemplateDialog::toggleSelectAll);
  bar->addWidget(all);
  bar->addSpacing(24);
  // Overriding takes the tools of the open document, so without one there is no such button.
  if (context_.bloc) {
    QToolButton* tools = templateHeaderButton("template.overrideTools", l.overrideTools(), "overrideSelected", selectionBar_);
    connect(tools, &QToolButton::clicked, this, [this] {
      runTemplateAction(QStringLiteral("override the tools of templates"), overrideSelectedTools(), this);
    });
    bar->addWidget(tools);
  }
  QToolButton* exporting = templateExportMenu(selectionBar_, "exportSelected");
  for (const bool textBased : {false, true}) {
    QAction* entry = exporting->menu()->findChild<QAction*>(textBased ? QStringLiteral("exportRaw")
                                                                      : QStringLiteral("exportPackaged"));
    connect(entry, &QAction::triggered, this, [this, textBased] {
      runTemplateAction(QStringLiteral("export templates"), exportTemplates(true, textBased), this);
    });
  }
  bar->addWidget(exporting);
  QToolButton* remove = templateHeaderButton("template.delete", l.delete_(), "deleteSelected", selectionBar_);
  connect(remove, &QToolButton::clicked, this,
          [this] { runTemplateAction(QStringLiteral("delete templates"), deleteSelection(), this); });
  bar->addWidget(remove);
  // Hidden until rebuild() finds a selection.
  selectionBar_->hide();
}

// Reads everything into locals and writes the members in one go at the end, so the list shows
// either the loading text or a complete result. An error from the store or the core templates
// replaces the whole list with its message.
QCoro::Task<> TemplateDialog::load() {
  QPointer<TemplateDialog> self(this);
  // Each load takes the next number. If load 1 waits on a slow storage while the user switches and
  // starts load 2, load 1 comes back to find 1 != 2 and drops its result.
  const int generation = ++generation_;
  loaded_ = false;
  rebuild();
  // A copy, because useConnection() may replace store_ during a suspension; initializing and
  // listing must go to the same store.
  std::shared_ptr<TemplateStore> store = store_;
  std::vector<TemplateFile> stored;
  std::vector<NoteData> core;
  std::optional<QString> failure;
  try {
    if (store) {
      auto starting = store->initialize();
      co_await starting;
      auto listing = store->getFiles();
      const List<TemplateFile> files = co_await listing;
      stored.assign(files.begin(), files.end());
    }
    // The core templates need the dialog's texts and background, so they are skipped when it has
    // closed in the meantime.
    if (self) {
      auto building = DocumentDefaults::getCoreTemplates(AppLocalizations::of(self.data()), self->background_);
      core = co_await building;
    }
  } catch (const std::exception& error) {
    failure = QString::fromUtf8(error.what());
  } catch (...) {
    failure = QStringLiteral("The templates could not be read");
  }
  // From here on the members are written, so the dialog must still exist and this must be its
  // newest load.
  if (!self || generation != self->generation_) co_return;
  self->stored_ = std::move(stored);
  self->core_ = std::move(core);
  self->failure_ = failure;
  self->loaded_ = true;
  self->rebuild();
}

// An empty connection means the local storage. The store is replaced before load(), which takes
// its copy when it starts.
void TemplateDialog::useConnection(const std::optional<ExternalStorage>& connection) {
  if (!context_.fileSystem) return;
  store_ = context_.fileSystem->buildTemplateSystem(connection);
  detach(load(), QStringLiteral("loading the templates"));
}

// The core templates are generated for a light or dark background, so changing it needs a new load
// and not just a rebuild.
void TemplateDialog::toggleBackground() {
  background_ = background_ == PatternBackground::light ? PatternBackground::dark : PatternBackground::light;
  detach(load(), QStringLiteral("loading the templates"));
}

// Measured by the screen width for the parent and not by the dialog's own width, so resizing the
// dialog alone is not what switches the layout.
bool TemplateDialog::isCompact() const { return screenWidth(parentWidget()) < kTemplateCompactBelow; }

std::vector<TemplateFile> TemplateDialog::filteredStored() const {
  return filterTemplates(stored_, search_ ? search_->text() : QString());
}

std::vector<NoteData> TemplateDialog::filteredCore() const {
  // Lowered here because matchesSearch() expects it; filterTemplates() does the same for stored
  // files.
  const QString search = search_ ? search_->text().toLower() : QString();
  std::vector<NoteData> kept;
  for (const NoteData& templ : core_)
    if (matchesSearch(templ, search)) kept.push_back(templ);
  return kept;
}

// What the details pane shows: the template chosen last, even when the search hides it, then the
// first stored match, then the first core match. Only the first stored file is tried; if it has no
// data, the core templates are next.
std::optional<NoteData> TemplateDialog::shownTemplate() const {
  if (current_) return current_;
  const std::vector<TemplateFile> stored = filteredStored();
  if (!stored.empty() && stored.front().data()) return stored.front().data();
  const std::vector<NoteData> core = filteredCore();
  if (!core.empty()) return core.front();
  return std::nullopt;
}

// Draws everything that depends on the members. The list is made anew each time, while the details
// view is kept and only given another template. Call it after any change to the selection, the
// search or the loaded data.
void TemplateDialog::rebuild() {
  if (!scroll_) return;
  const bool compact = isCompact();
  auto* list = new QWidget;
  list->setObjectName(QStringLiteral("templateEntries"));
  auto* column = new QVBoxLayout(list);
  column->setContentsMargins(0, 0, 0, 0);
  if (!loaded_) {
    auto* progress = new QLabel(AppLocalizations::of(this).loading(), list);
    progress->setObjectName(QStringLiteral("templatesLoading"));
    progress->setAlignment(Qt::AlignCenter);
    column->addWidget(progress, 1);
  } else if (failure_) {
    auto* error = new QLabel(*failure_, list);
    error->setObjectName(QStringLiteral("templatesError"));
    error->setTextFormat(Qt::PlainText);
    error->setWordWrap(true);
    error->setAlignment(Qt::AlignCenter);
    column->addWidget(error, 1);
  } else {
    std::vector<std::pair<std::optional<QString>, std::vector<TemplateFile>>> groups;
    for (auto& [key, files] : groupTemplates(filteredStored())) groups.emplace_back(key, std::move(files));
    std::vector<TemplateFile> core;
    for (const NoteData& templ : filteredCore()) core.push_back(coreTemplateFile(templ));
    // Added after the stored groups, so the core templates come last; the missing key marks them
    // for the header and the items.
    if (!core.empty()) groups.emplace_back(std::nullopt, std::move(core));
    const int width = scroll_->viewport()->width();
    // How many cards with their 8 pixel gap fit: 640 / 208 gives 3. A list narrower than one card,
    // say 150, gives 0 and is raised to 1, which also keeps the division below valid.
    columns_ = std::max(1, width / (kTemplateCardWidth + 8));
    for (const auto& [key, files] : groups) {
      // The root group has no header; its files simply open the list.
      if (!key || *key != QStringLiteral("/")) column->addWidget(buildHeader(key, list));
      if (compact) {
        for (const TemplateFile& file : files) column->addWidget(buildItem(file, !key, list));
      } else {
        auto* grid = new QGridLayout;
        grid->setSpacing(8);
        for (std::size_t i = 0; i < files.size(); ++i) {
          QWidget* card = buildItem(files[i], !key, list);
          card->setFixedSize(kTemplateCardWidth, int(kTemplateCardWidth / 1.1));
          // Fills row by row: with 3 columns, card 4 lands in row 1, column 1, counting from 0.
          grid->addWidget(card, int(i) / columns_, int(i) % columns_, Qt::AlignLeft | Qt::AlignTop);
        }
        // The empty column after the last card column takes the spare width, so the cards stay at
        // the left with even gaps.
        grid->setColumnStretch(columns_, 1);
        column->addLayout(grid);
      }
    }
    column->addStretch(1);
  }
  // takeWidget() gives the old list back to us. It is deleted later and not here, because
  // rebuild() often runs from a click on one of its own entries.
  if (QWidget* old = scroll_->takeWidget()) {
    old->hide();
    old->deleteLater();
  }
  scroll_->setWidget(list);
  list_ = list;

  selectionBar_->setVisible(!selection_.isEmpty());
  if (QToolButton* all = selectionBar_->findChild<QToolButton*>(QStringLiteral("selectAll"))) {
    // Compares counts only, the same test toggleSelectAll() makes; icon and action agree as long
    // as both use it.
    const bool everything = qsizetype(filteredStored().size()) == selection_.size();
    all->setToolTip(everything ? AppLocalizations::of(this).deselect() : AppLocalizations::of(this).selectAll());
    all->setIcon(templateDialogIcon(everything ? "template.deselect" : "template.selectAll", this));
  }

  pane_->setVisible(!compact);
  // While loading or after a failure nothing is shown, even if an earlier choice is still
  // remembered.
  const std::optional<NoteData> shown = loaded_ && !failure_ ? shownTemplate() : std::nullopt;
  emptyDetails_->setVisible(!shown);
  if (shown) {
    if (!details_) {
      // The callback asks the view for its template at the time of the click, because the view
      // outlives this first one and is given others.
      details_ = new TemplateDetailsView(
          *shown, [this](std::optional<Area> area) { createDocument(details_->shownTemplate(), std::move(area)); },
          true, context_.settings && context_.settings->state().showThumbnails(), pane_);
      paneLayout_->addWidget(details_);
    } else {
      details_->setTemplate(*shown);
    }
  }
  if (details_) details_->setVisible(shown.has_value());
}

// A missing key stands for the core group and is titled "Core". Every header gets the background
// button, and all of them switch the same setting.
QWidget* TemplateDialog::buildHeader(const std::optional<QString>& key, QWidget* parent) {
  auto* header = new QWidget(parent);
  header->setObjectName(QStringLiteral("templateGroupHeader"));
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(8, 8, 8, 0);
  auto* title = new QLabel(key ? *key : QStringLiteral("Core"), header);
  title->setObjectName(QStringLiteral("templateGroupTitle"));
  title->setTextFormat(Qt::PlainText);
  QFont bold = title->font();
  bold.setBold(true);
  title->setFont(bold);
  row->addWidget(title, 1);
  QToolButton* tone =
      templateHeaderButton(background_ == PatternBackground::light ? "template.light" : "template.dark",
                   AppLocalizations::of(this).background(), "templateBackground", header);
  connect(tone, &QToolButton::clicked, this, &TemplateDialog::toggleBackground);
  row->addWidget(tone);
  return header;
}

// Makes the row or card of one template, depending on the layout. The callbacks hold the dialog
// through a QPointer and copies of the path and file, not references, since they run after this
// call has returned.
QWidget* TemplateDialog::buildItem(const TemplateFile& file, bool isCore, QWidget* parent) {
  QPointer<TemplateDialog> self(this);
  const QString path = file.location().path();
  const QString key = file.pathWithoutLeadingSlash();
  // Core templates have no remote at all, while stored ones carry theirs even if it is empty, so a
  // core and a stored template of the same name are separate favourites.
  FavoriteLocation favorite(
      {.remote = isCore ? std::nullopt : std::optional<QString>(file.location().remote()), .path = key});
  bool isFavorite = false;
  if (context_.settings)
    for (const FavoriteLocation& entry : context_.settings->state().favoriteTemplates()) isFavorite |= entry == favorite;
  TemplateEntryContext entryContext{.store = store_,
                                    .bloc = context_.bloc,
                                    .settings = context_.settings,
                                    .onChanged = [self] {
                                      if (self) detach(self->load(), QStringLiteral("loading the templates"));
                                    }};
  // The prefix keeps the two kinds apart: a core template "Plain" and a stored file with the path
  // "Plain" would otherwise both be marked as active.
  const QString identity = (isCore ? QStringLiteral("core:") : QStringLiteral("stored:")) + path;
  // Core templates are never marked as selected. The active mark needs the generation of the click
  // as well as the key, so it goes after a reload.
  TemplateEntryOptions options{.file = file,
                               .isCore = isCore,
                               .isFavorite = isFavorite,
                               .favoriteLocation = favorite,
                               .isSelected = !isCore && selection_.contains(path),
                               .selectionMode = !selection_.isEmpty(),
                               .isActive = currentGeneration_ == generation_ && currentKey_ == identity,
                               .onSelect = [self, path] { if (self) self->select(path); },
                               .onUnselect = [self, path] { if (self) self->unselect(path); }};
  QWidget* entry = nullptr;
  if (isCompact()) {
    options.onTap = [self, file] {
      if (!self || !file.data()) return;
      const NoteData templ = *file.data();
      const bool thumbnails = self->context_.settings && self->context_.settings->state().showThumbnails();
      // The details view needs the sheet in its callback and the sheet needs the details view in
      // its constructor. This shared holder is captured empty and filled once the sheet exists.
      auto sheet = std::make_shared<QPointer<BottomSheet>>();
      auto* details = new TemplateDetailsView(
          templ,
          [self, sheet, templ](std::optional<Area> area) {
            // The sheet closes before the document is created, and may already be gone, hence the
            // check.
            if (*sheet) (*sheet)->accept();
            if (self) self->createDocument(templ, std::move(area));
          },
          false, thumbnails);
      *sheet = new BottomSheet(self, shownTemplateName(templ), {details}, templateThumbnailBox(templ, thumbnails, 96, nullptr), 96);
      (*sheet)->setObjectName(QStringLiteral("templateSheet"));
      (*sheet)->setAttribute(Qt::WA_DeleteOnClose);
      (*sheet)->open();
    };
    entry = new TemplateItem(std::move(entryContext), std::move(options), parent);
  } else {
    // In the wide layout a tap only records the choice with its key and generation; the rebuild
    // marks the card and hands the template to the pane.
    options.onTap = [self, file, identity] {
      if (!self || !file.data()) return;
      self->current_ = file.data();
      self->currentKey_ = identity;
      self->currentGeneration_ = self->generation_;
      self->rebuild();
    };
    entry = new TemplateCard(std::move(entryContext), std::move(options), parent);
  }
  entry->setProperty("templatePath", isCore ? QString() : path);
  // The name listedEntries() reads back. Core templates were built with data, so reading it here
  // needs no check.
  entry->setProperty("templateEntry", isCore ? shownTemplateName(*file.data()) : path);
  return entry;
}

void TemplateDialog::select(const QString& path) {
  // A path is held once, since the select-all logic compares the size of the selection with the
  // number of files.
  if (!selection_.contains(path)) selection_.push_back(path);
  rebuild();
}

void TemplateDialog::unselect(const QString& path) {
  selection_.removeAll(path);
  rebuild();
}

// Works on the files the search lets through: with A, B and C listed and B selected, the result is
// A and C. Selected paths the search hides drop out.
void TemplateDialog::invertSelection() {
  QStringList inverted;
  for (const TemplateFile& file : filteredStored())
    if (!selection_.contains(file.location().path())) inverted.push_back(file.location().path());
  selection_ = inverted;
  rebuild();
}

// Clears the selection when its size equals the number of listed files, and otherwise replaces it
// with exactly those files.
void TemplateDialog::toggleSelectAll() {
  const std::vector<TemplateFile> listed = filteredStored();
  if (qsizetype(listed.size()) == selection_.size()) {
    selection_.clear();
  } else {
    selection_.clear();
    for (const TemplateFile& file : listed) selection_.push_back(file.location().path());
  }
  rebuild();
}

// Asks first, then deletes one file after another. The paths and the store are held in locals, so
// the deletion goes on to the end even if the dialog closes. An error stops it there, with the
// remaining files kept and the selection not cleared.
QCoro::Task<> TemplateDialog::deleteSelection() {
  QPointer<TemplateDialog> self(this);
  auto asking = confirmDelete(this);
  if (!co_await asking || !self) co_return;
  const QStringList paths = selection_;
  std::shared_ptr<TemplateStore> store = store_;
  for (const QString& path : paths) {
    auto deleting = store->deleteFile(path);
    co_await deleting;
  }
  if (!self) co_return;
  self->selection_.clear();
  auto loading = self->load();
  co_await loading;
}

QCoro::Task<> TemplateDialog::overrideSelectedTools() {
  QPointer<TemplateDialog> self(this);
  std::vector<TemplateFile> chosen;
  // Only files that are both selected and let through by the search are changed.
  for (const TemplateFile& file : filteredStored())
    if (selection_.contains(file.location().path())) chosen.push_back(file);
  auto overriding = overrideTemplateTools(store_, context_.bloc, std::move(chosen));
  co_await overriding;
  if (!self) co_return;
  self->selection_.clear();
  self->rebuild();
}

// Lists the store again instead of using stored_, so a full export ignores the search and contains
// no core templates. The file is offered only if the dialog is still open once the ZIP is ready.
QCoro::Task<> TemplateDialog::exportTemplates(bool useSelected, bool textBased) {
  QPointer<TemplateDialog> self(this);
  std::shared_ptr<TemplateStore> store = store_;
  if (!store) co_return;
  // Copied before the first suspension, so clicks made during the listing do not change what is
  // exported.
  const QStringList selection = selection_;
  auto listing = store->getFiles();
  const List<TemplateFile> files = co_await listing;
  std::vector<TemplateFile> chosen;
  for (const TemplateFile& file : files)
    if (!useSelected || selection.contains(file.location().path())) chosen.push_back(file);
  const QByteArray zip = zipExports(templateExportEntries(chosen, textBased));
  if (!self) co_return;
  auto exporting = exportZip(self, zip);
  co_await exporting;
}

void TemplateDialog::showTemplate(const NoteData& templ) {
  current_ = templ;
  // No key belongs to a template set from outside, so no card is marked for it.
  currentKey_.reset();
  rebuild();
}

void TemplateDialog::createDocument(const NoteData& templ, std::optional<Area> area) { openNew(templ, std::move(area)); }

void TemplateDialog::openNew(NoteData templ, std::optional<Area> area) {
  if (!context_.fileSystem || !context_.navigate) return;
  QPointer<TemplateDialog> self(this);
  // The coroutine lambda captures nothing and takes all it needs as parameters. Captures would
  // live in the closure, which is gone after this statement, while parameters are kept in the
  // coroutine's own frame across its suspensions.
  runTemplateAction(
      QStringLiteral("create a document from a template"),
      [](QPointer<TemplateDialog> self, QuilletFileSystem* fileSystem, NoteData templ, std::optional<Area> area,
         RouteOpener navigate, bool replace) -> QCoro::Task<> {
        auto preparing = prepareNewDocument(*fileSystem, templ, {.initialArea = std::move(area)},
                                            QDateTime::currentDateTime());
        const NewDocumentRoute route = co_await preparing;
        // Closing the dialog while the document is prepared calls the opening off.
        if (!self) co_return;
        // Closed first: the new editor takes the window the dialog would cover.
        self->accept();
        // Stays empty when the route comes without a document.
        std::any extra;
        if (route.document) extra = *route.document;
        navigate(route.location, std::move(extra), replace);
      }(self, context_.fileSystem, std::move(templ), std::move(area), context_.navigate, context_.bloc != nullptr),
      this);
}

// Asks for name, file name pattern and directory, with the open document's name filled in, and
// makes a template from that document. It needs the bloc and the controller, and does nothing
// without them.
void TemplateDialog::showCreateDialog() {
  if (!context_.bloc || !context_.controller) return;
  const AppLocalizations& l = AppLocalizations::of(this);
  QString name;
  if (const DocumentLoaded* loaded = asLoaded(context_.bloc->state())) name = loaded->metadata().name();
  // The fields are made before the dialog and without a parent, so that the button's handler can
  // capture them; the body's layout adopts them below.
  auto* nameField = new QLineEdit(name);
  nameField->setObjectName(QStringLiteral("templateNameField"));
  nameField->setPlaceholderText(VireoLocalizations::of(this).name());
  auto* pattern = new FileNamePatternField(QString(), l.fileName(), {}, false, true);
  pattern->setObjectName(QStringLiteral("templatePatternField"));
  auto* directory = new QLineEdit;
  directory->setObjectName(QStringLiteral("templateDirectoryField"));
  directory->setPlaceholderText(l.directory());
  QPushButton* cancel = dialogButton(KitTexts::cancel(), "cancelCreateTemplate");
  QPushButton* create = dialogButton(VireoLocalizations::of(this).create(), "confirmCreateTemplate", true);
  auto* dialog = new ResponsiveAlertDialog(this, 0, {.title = l.createTemplate(), .actions = {cancel, create}},
                                           [&](bool) {
                                             auto* body = new QWidget;
                                             auto* column = new QVBoxLayout(body);
                                             column->setContentsMargins(0, 0, 0, 0);
                                             QLabel* text = plainLabel(l.createTemplateContent(), body);
                                             text->setWordWrap(true);
                                             column->addWidget(text);
                                             column->addWidget(nameField);
                                             column->addWidget(pattern);
                                             column->addWidget(directory);
                                             return body;
                                           });
  dialog->setObjectName(QStringLiteral("createTemplateDialog"));
  connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
  QPointer<TemplateDialog> self(this);
  connect(create, &QPushButton::clicked, dialog, [self, dialog, nameField, pattern, directory] {
    // An invalid pattern keeps the dialog open with the input in place.
    if (!pattern->validate()) return;
    // Read before accept(), because closing also schedules the dialog and its fields for deletion.
    const QString chosenName = nameField->text();
    const QString chosenPattern = pattern->value().trimmed();
    const QString chosenDirectory = directory->text();
    dialog->accept();
    if (!self || !self->context_.bloc || !self->context_.controller) return;
    runTemplateAction(
        QStringLiteral("create a template"),
        [](QPointer<TemplateDialog> self, DocumentBloc* bloc, EditorController* controller, QString directory,
           QString fileName, QString name) -> QCoro::Task<> {
          auto creating = createTemplate(*bloc, *controller, directory, fileName, name);
          co_await creating;
          if (!self) co_return;
          // Reads the store again so that the new template appears in the list.
          auto loading = self->load();
          co_await loading;
        }(self, self->context_.bloc, self->context_.controller, chosenDirectory, chosenPattern, chosenName),
        self);
  });
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->open();
}

// The entries of the current list, found by the property buildItem() sets: the path of a stored
// template, the name of a core one. Visibility is judged relative to the list, so it also works
// before the dialog is on screen.
QStringList TemplateDialog::listedEntries() const {
  QStringList entries;
  if (!list_) return entries;
  for (QWidget* widget : list_->findChildren<QWidget*>()) {
    const QVariant entry = widget->property("templateEntry");
    if (entry.isValid() && widget->isVisibleTo(list_)) entries.push_back(entry.toString());
  }
  return entries;
}

// The titles as shown; the root group has no header and so does not appear.
QStringList TemplateDialog::groupHeaders() const {
  QStringList headers;
  if (!list_) return headers;
  for (QLabel* label : list_->findChildren<QLabel*>(QStringLiteral("templateGroupTitle"))) headers.push_back(label->text());
  return headers;
}

void TemplateDialog::resizeEvent(QResizeEvent* event) {
  ResponsiveAlertDialog::resizeEvent(event);
  // Rebuilds only when the number of columns changes: with 3 columns, any list width from 624 to
  // 831 pixels keeps the current cards. scroll_ may be null because a resize can arrive before the
  // content is built.
  if (scroll_ && !isCompact() && std::max(1, scroll_->viewport()->width() / (kTemplateCardWidth + 8)) != columns_) rebuild();
}

// The dialog deletes itself on closing, so a caller that keeps the returned pointer must not use
// it after that.
TemplateDialog* showTemplateDialog(QWidget* parent, TemplateDialogContext context) {
  auto* dialog = new TemplateDialog(parent, std::move(context));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setWindowModality(Qt::WindowModal);
  dialog->open();
  return dialog;
}

}  // namespace quillet
