/*
 * Lists the areas of the open page, or of all pages, and turns clicks, menus and the neighbour bar
 * into events for the document bloc. Rows are not patched in place: a change of the document, the
 * view options, the selection, the search text or the folder runs rebuild(), which throws the body
 * away and builds it again from the current state. The search field, the all-pages toggle, the
 * open folder and the selection live outside the body and so outlast it. Handlers leave the list
 * alone after sending an event; the bloc's subscription redraws it. Work that waits for a dialog
 * or a camera move holds the view through a QPointer, as the view may be gone by then.
 */
#include <application/views/navigator/areas_view.h>

#include <application/bloc/document_bloc.h>
#include <application/bloc/document_state.h>
#include <application/cubits/settings/settings_cubit.h>
#include <application/cubits/editor_view.h>
#include <application/cubits/transform_cubit.h>
#include <application/handlers/area_context_menu.h>
#include <application/handlers/area_handler.h>
#include <application/views/navigator/context_menu_actions.h>
#include <application/helpers/area_helper.h>
#include <application/i18n/app_localizations.h>
#include <application/views/navigator/area_folders.h>
#include <application/views/navigator/navigator_dialogs.h>
#include <application/views/navigator/page_preview_view.h>
#include <application/widgets/lists/editable_list_tile.h>
#include <application/widgets/lists/multi_select_region.h>
#include <async_state/async/detach.h>
#include <material_vireo/l10n/vireo_localizations.h>
#include <material_vireo/look/vireo_theme.h>
#include <quillet_api/protocol/document_event.h>
#include <quillet_api/protocol/area_events.h>
#include <quillet_api/protocol/page_events.h>

#include <QAction>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

namespace quillet {

namespace {

// The text is a bare glyph that says nothing to a screen reader, so the tooltip also serves as the
// accessible name.
QToolButton* toolButton(const QString& glyph, const QString& tip, const char* name, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setText(glyph);
  button->setToolTip(tip);
  button->setAccessibleName(tip);
  button->setAutoRaise(true);
  return button;
}

}  // namespace

AreasView::AreasView(NavigatorSources sources, QWidget* parent) : QWidget(parent), sources_(sources) {
  setObjectName(QStringLiteral("areasView"));
  const AppLocalizations& l = AppLocalizations::of(parent ? parent : this);
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(0);
  // The header is a sibling of the body and not part of it: a rebuild while the user types leaves
  // the search field, its text and its focus in place.
  header_ = new QWidget(this);
  auto* top = new QHBoxLayout(header_);
  top->setContentsMargins(8, 8, 8, 8);
  search_ = new QLineEdit(header_);
  search_->setObjectName(QStringLiteral("areaSearch"));
  search_->setPlaceholderText(l.search());
  search_->setClearButtonEnabled(true);
  top->addWidget(search_, 1);
  allPages_ = toolButton(QStringLiteral("\u2637"), l.pages(), "allPages", header_);
  allPages_->setCheckable(true);
  top->addWidget(allPages_);
  column_->addWidget(header_);
  // The anchor is a row number in the shown list. Another search text gives other rows, so the old
  // number would start a range at the wrong area.
  connect(search_, &QLineEdit::textChanged, this, [this] {
    clickAnchor_ = -1;
    rebuild();
  });
  // A folder belongs to the open page's names and the list across pages has none, so switching
  // either way starts at the top level.
  connect(allPages_, &QToolButton::toggled, this, [this] {
    folder_.clear();
    rebuild();
  });
  connect(&selection_, &MultiSelectNotifier::changed, this, [this] { rebuild(); });
  subscriptions_.push_back(sources_.bloc.subscribe([this](const DocumentStatePtr&) { rebuild(); }));
  // The navigator bar shows the area navigator's options.
  subscriptions_.push_back(sources_.view.subscribe([this](const EditorViewState&) { rebuild(); }));
  rebuild();
}

// Ends the subscriptions first, while the members that rebuild() uses still exist; their callbacks
// hold a bare pointer to this view.
AreasView::~AreasView() { subscriptions_.clear(); }

// An empty text opens the top level.
void AreasView::setFolder(const QString& folder) {
  folder_ = folder;
  rebuild();
}

// What the list shows: the matching areas and, inside a folder, the matching
// subfolders.
struct AreasView::AreaListing {
  std::vector<AreaRecord> records;
  // Names of one level, relative to the open folder; filled only when a single page is listed.
  QStringList folders;
};

// What every row of one listing needs to know.
struct AreasView::AreaRowContext {
  // The one state that the whole listing is drawn from, kept alive by the shared pointer while the
  // rows are built.
  DocumentLoadSuccessPtr editing;
  QString currentArea;
  bool previews = true;
  // The part of the canvas on screen, in canvas units, for comparison with the areas' rectangles.
  QRectF visible;
  bool selecting = false;
  bool all = false;
  // Runs parallel to the records: entry i is the preset of row i, so a row number can index both
  // lists.
  QList<AreaPreset> shownPresets;
};

// Replaces everything below the header. The order of the calls is the order on screen: selection
// bar, folder head, list, neighbour bar.
void AreasView::rebuild() {
  // A rebuild is often started by a widget inside the old body, such as a row's check box.
  // Deleting the body at once would destroy that widget while its signal still runs, so it is
  // hidden now and deleted from the event loop.
  if (body_) {
    body_->hide();
    body_->deleteLater();
    body_ = nullptr;
  }
  // The form is a child of the old body, so the pointer must not outlive it.
  createForm_ = nullptr;
  const auto editing = asEditing(sources_.bloc.state());
  // Without an editable document neither header nor body is shown; a later state brings both back.
  header_->setVisible(bool(editing));
  if (!editing) return;
  const DocumentPage& page = editing->page();
  const bool all = allPages_->isChecked();
  body_ = new QWidget(this);
  auto* column = new QVBoxLayout(body_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column_->addWidget(body_, 1);

  // An empty page has nothing to search. With all pages on, the header must stay, since its toggle
  // is the way back to the single page.
  if (!all && page.areas().empty()) {
    header_->hide();
    column->addWidget(buildCreateForm(page), 1);
    return;
  }

  const bool selecting = selection_.selectionMode();
  if (selecting) column->addWidget(buildSelectionBar());
  if (!all && !folder_.isEmpty()) column->addWidget(buildFolderHead());
  column->addWidget(buildAreaList(editing, listAreas(*editing, all), selecting, all), 1);
  const QString currentArea = editing->currentAreaName();
  // The bar steps from the current area, so it needs one that is named and found on the open page;
  // a name left over from a removed area shows no bar.
  if (const auto current = page.getAreaByName(currentArea); current && !currentArea.isEmpty())
    column->addWidget(buildNavigatorBar(page, *current));
}

// No areas yet: the form that sets one up.
QWidget* AreasView::buildCreateForm(const DocumentPage& page) {
  const AppLocalizations& l = AppLocalizations::of(this);
  // The form is parented to body_, so rebuild() has to create the body before this call. The
  // proposed name comes from the page, with the localized numbered pattern as its source.
  createForm_ = new AreasInitializationView(
      {.onCreate = [this](const AreaConfig& config) { createArea(config); },
       .scrollable = true,
       .showInitialOption = true,
       .showPositionOption = true,
       .initialName = DocumentPageHelper::createAreaName(page, [&l](int n) { return l.areaIndex(n); })},
      body_);
  createForm_->setObjectName(QStringLiteral("areaCreateForm"));
  return createForm_;
}

// Shown only in selection mode, above the list. The delete button works on the whole selection,
// including areas that the search or the folder hides at the moment.
QWidget* AreasView::buildSelectionBar() {
  const AppLocalizations& l = AppLocalizations::of(this);
  auto* bar = new QWidget(body_);
  bar->setObjectName(QStringLiteral("areaSelectionBar"));
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(8, 4, 8, 4);
  auto* remove = new QPushButton(l.delete_(), bar);
  remove->setObjectName(QStringLiteral("deleteSelected"));
  row->addWidget(remove);
  row->addStretch(1);
  connect(remove, &QPushButton::clicked, this, [this] {
    // Copied before the question is asked: what gets deleted is what was selected at the click,
    // even if the selection changes while the dialog is open.
    const QList<AreaPreset> presets = selection_.selectedIds();
    if (presets.isEmpty()) return;
    // The coroutine lambda captures nothing and takes its values as parameters. Parameters are
    // copied into the coroutine's frame, while captures would live in the temporary lambda and be
    // gone after the first suspension.
    detach(
        [](QPointer<AreasView> self, QList<AreaPreset> presets) -> QCoro::Task<> {
          auto asking = confirmDelete(self);
          const bool yes = co_await asking;
          // The view may have been destroyed while the dialog was open, so the pointer is tested
          // before the bloc is reached through it.
          if (!yes || !self) co_return;
          self->sources_.bloc.add(AreasRemoved({.areas = List<AreaPreset>(presets.begin(), presets.end())}));
          // The removed areas must not stay selected, or a later delete would name them again.
          self->selection_.clear();
        }(this, presets),
        QStringLiteral("delete areas"));
  });
  return bar;
}

// The open folder's name with the way back up.
QWidget* AreasView::buildFolderHead() {
  const AppLocalizations& l = AppLocalizations::of(this);
  auto* head = new QWidget(body_);
  auto* row = new QHBoxLayout(head);
  row->setContentsMargins(8, 0, 8, 0);
  auto* back = toolButton(QStringLiteral("\u2190"), l.back(), "areaFolderBack", head);
  // The parent is worked out at the click from the folder open then.
  connect(back, &QToolButton::clicked, this, [this] { setFolder(areaFolderUp(folder_)); });
  row->addWidget(back);
  auto* title = new QLabel(folder_, head);
  // Folder names are text typed by users; left to guess the format, QLabel could render a name
  // with tags as rich text.
  title->setTextFormat(Qt::PlainText);
  row->addWidget(title, 1);
  return head;
}

// The areas whose name (or, across pages, whose page's name) holds the search.
AreasView::AreaListing AreasView::listAreas(const DocumentLoadSuccess& editing, bool all) const {
  const AppLocalizations& l = AppLocalizations::of(this);
  const DocumentPage& page = editing.page();
  // An empty search is contained in every text, so it filters nothing out. Both sides are lowered,
  // which makes the match ignore case.
  const QString q = search_->text().toLower();
  AreaListing listing;
  if (all) {
    for (const auto& entry : editing.data().getPagesWithNames()) {
      const bool current = entry.stem == editing.pageName();
      // The open page is taken from the state itself, the others from the document's data. A page
      // that the data cannot give is left out.
      const auto other = current ? std::optional(page) : editing.data().getPage(entry.stem);
      if (!other) continue;
      const QString display = entry.name.isEmpty() ? l.page() : entry.name;
      // A match on the page's name brings in all of its areas: "plan" lists an area "Sketch" when
      // its page is called "Planning".
      for (const auto& area : other->areas())
        if (area.name().toLower().contains(q) || display.toLower().contains(q))
          listing.records.push_back({area, current, entry.stem, display});
    }
  } else {
    // The search stays on one level. With folder "a" open, an area "a/b/c" is not a row; only the
    // subfolder "b" is. The test uses the full name, so searching for "a" there matches each area
    // of that folder.
    for (const auto& area : areasInFolder(page, folder_))
      if (area.name().toLower().contains(q)) listing.records.push_back({area, true, editing.pageName(), QString()});
    for (const QString& folder : areaSubfolders(page, folder_))
      if (folder.toLower().contains(q)) listing.folders.push_back(folder);
  }
  return listing;
}

// Folders come before areas. The area rows are numbered from 0 without counting the folders, which
// keeps a row number equal to its index in the records.
QWidget* AreasView::buildAreaList(const DocumentLoadSuccessPtr& editing, const AreaListing& listing, bool selecting,
                                  bool all) {
  const AppLocalizations& l = AppLocalizations::of(this);
  auto* scroll = new QScrollArea(body_);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  auto* inner = new QWidget(scroll);
  inner->setObjectName(QStringLiteral("areaList"));
  auto* list = new QVBoxLayout(inner);
  list->setContentsMargins(0, 0, 0, 0);
  list->setSpacing(0);
  for (const QString& folder : listing.folders) {
    // A folder exists only through the names of its areas, so its tile offers opening and nothing
    // to save or select.
    auto* tile = new EditableListTile({.initialValue = folder,
                                       .leading = new QLabel(QStringLiteral("\U0001F4C1"), inner),
                                       .onTap = [this, folder] { setFolder(areaSubfolderPath(folder_, folder)); }},
                                      inner);
    tile->setObjectName(QStringLiteral("areaFolder:") + folder);
    list->addWidget(tile);
  }
  // Gathered once so that the rows agree with each other. Without settings the previews are on.
  // The visible size is the viewport divided by the zoom: 800 by 600 pixels at zoom 2 show 400 by
  // 300 canvas units.
  AreaRowContext context{
      .editing = editing,
      .currentArea = editing->currentAreaName(),
      .previews = !sources_.settings || sources_.settings->state().showNavigatorPreviews(),
      .visible = QRectF(sources_.transform.state().position,
                        (sources_.viewportSize ? sources_.viewportSize() : QSizeF()) / sources_.transform.state().size),
      .selecting = selecting,
      .all = all,
      .shownPresets = {}};
  // The presets must be complete before the first row is built, because each row takes a copy of
  // the whole list for its range clicks.
  for (const auto& record : listing.records)
    context.shownPresets.push_back(AreaPreset({.page = record.pageName, .name = record.area.name(), .quality = 1.0}));
  for (std::size_t i = 0; i < listing.records.size(); ++i)
    list->addWidget(buildAreaRow(context, listing.records[i], int(i), inner));
  if (listing.folders.isEmpty() && listing.records.empty()) {
    auto* none = new QLabel(l.none(), inner);
    none->setAlignment(Qt::AlignCenter);
    list->addWidget(none);
  }
  list->addStretch(1);
  scroll->setWidget(inner);
  return scroll;
}

// A row shows as chosen when it is selected, when it is the current area, or,
// outside any area, when the area overlaps what the canvas shows.
bool AreasView::areaRowHighlighted(const AreaRowContext& context, const AreaRecord& record, bool isCurrent,
                                   const AreaPreset& preset) const {
  // In selection mode the highlight means selection alone; the current area gets no mark of its
  // own.
  if (context.selecting) return selection_.isSelected(preset);
  if (record.isCurrentPage && context.currentArea.isEmpty()) {
    const QRectF r = AreaHelper::rect(record.area);
    const QRectF& visible = context.visible;
    // The comparisons are strict, so an area that merely touches the view does not count: one
    // ending at x = 100 is not in a view starting at 100. Several rows can be highlighted this way
    // at once.
    return r.left() < visible.right() && visible.left() < r.right() && r.top() < visible.bottom() &&
           visible.top() < r.bottom();
  }
  return isCurrent;
}

EditableListTile* AreasView::buildAreaRow(const AreaRowContext& context, const AreaRecord& record, int row,
                                          QWidget* inner) {
  // Copied for the handlers below, which outlive the record: the listing exists only while
  // rebuild() runs.
  const Area area = record.area;
  const QString pageName = record.pageName;
  const AreaPreset preset = context.shownPresets[row];
  // Two pages may use the same area name, so the name counts only on the open page. An empty
  // current name means that no area is entered.
  const bool isCurrent = record.isCurrentPage && area.name() == context.currentArea && !context.currentArea.isEmpty();
  const bool highlight = areaRowHighlighted(context, record, isCurrent, preset);
  QWidget* leading = buildAreaRowLeading(context, record, isCurrent, preset, inner);
  QList<QAction*> actions;
  if (!context.selecting) actions = buildAreaRowActions(*context.editing, record, preset, inner);
  // Only the list across pages needs to say which page a row belongs to.
  auto* subtitle = context.all ? new QLabel(record.pageDisplayName, inner) : nullptr;
  if (subtitle) subtitle->setTextFormat(Qt::PlainText);
  // The tile shows and edits the short name, without the folders; rename() turns the typed text
  // back into a full name.
  auto* tile =
      new EditableListTile({.initialValue = area.shortName(),
                            .onSaved = [this, area, pageName](const QString& text) { rename(area, pageName, text); },
                            .selected = highlight,
                            .actions = actions,
                            .leading = leading,
                            .subtitle = subtitle,
                            .onTap =
                                [this, preset, area, pageName, row] {
                                  // A plain click marks the start for a later range click, in
                                  // selection mode or not.
                                  clickAnchor_ = row;
                                  if (selection_.selectionMode())
                                    selection_.toggle(preset);
                                  else
                                    enter(area, pageName);
                                },
                            .onLongPress =
                                [this, preset] {
                                  // Once the mode is on, a long press does nothing; before that it
                                  // turns the mode on with this row as the first one selected.
                                  if (selection_.selectionMode()) return;
                                  selection_.enableSelectionMode();
                                  selection_.select(preset);
                                },
                            .onSelectClick =
                                [this, shownPresets = context.shownPresets, row](Qt::KeyboardModifiers modifiers) {
                                  // The row number and the preset list were captured together, so
                                  // they fit each other whatever the view lists by then.
                                  applyClickSelection(selection_, shownPresets, row, modifiers, clickAnchor_);
                                }},
                           inner);
  tile->setObjectName(QStringLiteral("area:") + area.name());
  return tile;
}

// The row's leading part: its selection box, or what enters or leaves the
// area (its preview, or a button when previews are off).
QWidget* AreasView::buildAreaRowLeading(const AreaRowContext& context, const AreaRecord& record, bool isCurrent,
                                        const AreaPreset& preset, QWidget* inner) {
  // While selecting, the box takes the place of the enter control, so a click on the leading part
  // cannot move the canvas.
  if (context.selecting) {
    auto* box = new QCheckBox(inner);
    box->setChecked(selection_.isSelected(preset));
    connect(box, &QCheckBox::clicked, this, [this, preset] { selection_.toggle(preset); });
    return box;
  }
  const AppLocalizations& l = AppLocalizations::of(this);
  const Area area = record.area;
  const QString pageName = record.pageName;
  // The direction is fixed when the row is built. That holds because entering or leaving changes
  // the document state, and the rebuild gives the rows new handlers.
  auto toggle = [this, area, pageName, isCurrent] {
    if (isCurrent)
      leave();
    else
      enter(area, pageName);
  };
  const QString tip = isCurrent ? l.exitArea() : l.enterArea();
  // Preview and button share the object name, the tip and the handler, so the row behaves the same
  // with previews off.
  if (context.previews) {
    auto* preview = new PagePreviewView({.state = context.editing,
                                         .session = pagePreviewSession(sources_.bloc),
                                         .pageName = pageName,
                                         .area = area,
                                         .workers = sources_.workers},
                                        inner);
    preview->setObjectName(QStringLiteral("enterArea"));
    preview->setToolTip(tip);
    connect(preview, &PagePreviewView::tapped, this, toggle);
    return preview;
  }
  auto* button = toolButton(isCurrent ? QStringLiteral("\u21A9") : QStringLiteral("\u21AA"), tip, "enterArea", inner);
  connect(button, &QToolButton::clicked, this, toggle);
  return button;
}

// The area's menu as the canvas shows it, without rename and enter or exit
// (the row has those); its delete asks first, as the selection's does.
QList<QAction*> AreasView::buildAreaRowActions(const DocumentLoadSuccess& editing, const AreaRecord& record,
                                               const AreaPreset& preset, QWidget* inner) {
  const AppLocalizations& l = AppLocalizations::of(this);
  // Owned by the list's inner widget, as the other actions are, so it goes when the list does.
  auto* remove = new QAction(l.delete_(), inner);
  remove->setObjectName(QStringLiteral("delete"));
  connect(remove, &QAction::triggered, this, [this, preset] {
    // The preset is passed as a parameter, so it lives in the coroutine's frame until the question
    // is answered, even if the row is rebuilt meanwhile.
    detach(
        [](QPointer<AreasView> self, AreaPreset preset) -> QCoro::Task<> {
          auto asking = confirmDelete(self);
          const bool yes = co_await asking;
          if (!yes || !self) co_return;
          self->sources_.bloc.add(AreasRemoved({.areas = List<AreaPreset>({preset})}));
        }(this, preset),
        QStringLiteral("delete an area"));
  });
  // The canvas menu needs the host; without one the row still offers its own delete.
  if (!sources_.host) return {remove};
  const ContextMenuEntries entries =
      buildAreaContextMenu(*sources_.host, editing, record.area, {.canvas = false, .pageName = record.pageName});
  QList<QAction*> actions = contextMenuActions(entries, inner);
  // The entry is recognized by its localized label. The loop variable is a reference to the
  // pointer, so the asking delete lands in the same place in the menu.
  for (QAction*& action : actions)
    if (action->text() == l.delete_()) {
      // Deleting the action also takes it off its parent, so nothing is left pointing at it once
      // the list entry is overwritten.
      delete action;
      action = remove;
    }
  return actions;
}

// Steps from the current area to its neighbour on a side, or makes one there.
QWidget* AreasView::buildNavigatorBar(const DocumentPage& page, const Area& current) {
  const AppLocalizations& l = AppLocalizations::of(this);
  const EditorViewState& options = sources_.view.state();
  auto* bar = new QFrame(body_);
  bar->setObjectName(QStringLiteral("areaNavigatorBar"));
  bar->setFrameShape(QFrame::StyledPanel);
  bar->setFixedHeight(64);
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(8, 0, 8, 0);
  row->setSpacing(2);
  auto* menuButton = new QToolButton(bar);
  menuButton->setObjectName(QStringLiteral("areaNavigatorMenu"));
  menuButton->setText(QStringLiteral("⚙ ") + l.navigator());
  menuButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
  menuButton->setPopupMode(QToolButton::InstantPopup);
  menuButton->setAutoRaise(true);
  auto* menu = new QMenu(menuButton);
  menu->setObjectName(QStringLiteral("areaNavigatorOptions"));
  // Adds one checkable option to the menu; `set` receives the new state.
  auto option = [&](const QString& label, const char* name, bool on, auto set) {
    QAction* action = menu->addAction(label);
    action->setObjectName(QString::fromLatin1(name));
    action->setCheckable(true);
    // Set before the signal is connected: otherwise building the menu would itself write the
    // option, and the view's subscription would answer with another rebuild.
    action->setChecked(on);
    connect(action, &QAction::toggled, this, set);
  };
  // Each option passes only its own value and std::nullopt for the other two; the arguments stand
  // in the order ask, create, exact.
  option(VireoLocalizations::of(this).create(), "create", options.areaNavigatorCreate,
         [this](bool on) { sources_.view.setAreaNavigator(std::nullopt, on, std::nullopt); });
  option(l.exact(), "exact", options.areaNavigatorExact,
         [this](bool on) { sources_.view.setAreaNavigator(std::nullopt, std::nullopt, on); });
  option(l.askForName(), "askForName", options.areaNavigatorAsk,
         [this](bool on) { sources_.view.setAreaNavigator(on, std::nullopt, std::nullopt); });
  menuButton->setMenu(menu);
  // In the primary colour while its menu is open.
  connect(menu, &QMenu::aboutToShow, menuButton, [menuButton] {
    QPalette palette = menuButton->palette();
    palette.setColor(QPalette::ButtonText, VireoTheme::of(menuButton).scheme.primary);
    menuButton->setPalette(palette);
  });
  // An empty palette drops the override, so the button inherits its colours again and follows a
  // later theme change.
  connect(menu, &QMenu::aboutToHide, menuButton, [menuButton] { menuButton->setPalette(QPalette()); });
  row->addWidget(menuButton);
  row->addStretch(1);
  struct Direction {
    int dx, dy;
    QString glyph, tip;
    const char* name;
  };
  // Steps in canvas directions, where y grows downwards: (0, -1) is the area above, (1, 0) the one
  // to the right.
  const Direction directions[] = {{-1, 0, QStringLiteral("←"), l.left(), "areaLeft"},
                                  {0, -1, QStringLiteral("↑"), l.top(), "areaTop"},
                                  {0, 1, QStringLiteral("↓"), l.bottom(), "areaBottom"},
                                  {1, 0, QStringLiteral("→"), l.right(), "areaRight"}};
  for (const Direction& d : directions) {
    auto* button = toolButton(d.glyph, d.tip, d.name, bar);
    button->setAutoRaise(false);
    button->setCheckable(true);
    // Checked means that an exact neighbour exists, whatever the exact option says. Whether the
    // button can be pressed follows the options: with create on and no neighbour it is enabled but
    // unchecked, and a click makes the area.
    button->setChecked(TransformCubit::getRelativeArea(current, page, d.dx, d.dy, true).has_value());
    button->setEnabled(options.areaNavigatorCreate ||
                       TransformCubit::getRelativeArea(current, page, d.dx, d.dy, options.areaNavigatorExact));
    // A checkable button has already flipped when `clicked` arrives, so the handler flips it back.
    // The steps are copied, because `d` refers to an array that ends with this method.
    connect(button, &QToolButton::clicked, this, [this, button, dx = d.dx, dy = d.dy] {
      // Its look says whether a neighbour is there, not the click.
      button->setChecked(!button->isChecked());
      navigate(dx, dy);
    });
    row->addWidget(button);
  }
  row->addSpacing(6);
  return bar;
}

namespace {

// The default name of a new area, after asking when the user wants to.
QCoro::Task<std::optional<QString>> defaultAreaName(HandlerHost* host, DocumentPage page, bool ask, QString proposed) {
  // Without a host there is nowhere to ask, so the proposal is used even when asking is on.
  if (!host) co_return proposed;
  auto naming = createAreaName(*host, std::move(page), ask);
  co_return co_await naming;
}

// Everything is taken by value, since the caller returns at the first suspension. The transform is
// a bare pointer and must outlive the step.
QCoro::Task<> stepToArea(QPointer<AreasView> view, TransformCubit* transform, AreaNavigation navigation, int dx, int dy,
                         CameraConstraints constraints, std::function<void()> bake) {
  auto stepping = transform->navigateToRelativeArea(std::move(navigation), dx, dy, std::move(constraints));
  co_await stepping;
  // Runs after the camera has arrived, and not at all when the view went away during the step.
  if (view && bake) bake();
}

}  // namespace

void AreasView::navigate(int dx, int dy) {
  const auto editing = asEditing(sources_.bloc.state());
  if (!editing) return;
  const EditorViewState& options = sources_.view.state();
  // A copy, as the name may be asked for after this method has returned and the document has moved
  // on.
  const DocumentPage page = editing->page();
  const QString pageName = editing->pageName();
  const QString proposed =
      DocumentPageHelper::createAreaName(page, [l = &AppLocalizations::of(this)](int n) { return l->areaIndex(n); });
  // The callbacks hold the bloc and the host but not this view, so a step can finish after the
  // view is gone. The page name is fixed here: a new area goes to the page on which the step
  // began.
  AreaNavigation navigation{
      .currentAreaName = editing->currentAreaName(),
      .create = options.areaNavigatorCreate,
      .requestName = [host = sources_.host, page, ask = options.areaNavigatorAsk,
                      proposed] { return defaultAreaName(host, page, ask, proposed); },
      .createArea =
          [bloc = &sources_.bloc, pageName](const Area& area) {
            bloc->add(AreasCreated({.areas = List<AreaPreset>({AreaPreset(
                                        {.page = pageName, .name = QString(), .quality = 1.0, .area = area})})}));
          }};
  // The caller's constraints are the base. The exact option is always taken from the bar, while
  // the page, the enter callback and the view size are filled in only where the caller left them
  // out.
  CameraConstraints constraints = sources_.cameraConstraints ? sources_.cameraConstraints() : CameraConstraints();
  constraints.areaNavigatorExact = options.areaNavigatorExact;
  if (!constraints.page) constraints.page = page;
  if (!constraints.enterArea) {
    constraints.enterArea = [bloc = &sources_.bloc, pageName](const Area& area) {
      bloc->add(CurrentAreaChanged({.name = area.name(), .pageName = pageName}));
    };
  }
  if (constraints.viewSize.isEmpty() && sources_.viewportSize) constraints.viewSize = sources_.viewportSize();
  detach(stepToArea(this, &sources_.transform, std::move(navigation), dx, dy, std::move(constraints), sources_.bake),
         QStringLiteral("step to a neighbouring area"));
}

void AreasView::enter(const Area& area, const QString& pageName) {
  const auto editing = asEditing(sources_.bloc.state());
  if (!editing) return;
  // The page changes first, because the area's name is only meaningful on its own page.
  if (pageName != editing->pageName()) sources_.bloc.add(PageChanged({.pageName = pageName}));
  const RenderResolution resolution =
      sources_.settings ? sources_.settings->state().renderResolution() : RenderResolution::normal;
  // The camera goes to the area before the area becomes current, and the bake comes last, when
  // both have been asked for.
  sources_.transform.teleportToArea(area, sources_.viewportSize ? sources_.viewportSize() : QSizeF(), resolution);
  sources_.bloc.add(CurrentAreaChanged({.name = area.name(), .pageName = pageName}));
  if (sources_.bake) sources_.bake();
}

void AreasView::leave() {
  const auto editing = asEditing(sources_.bloc.state());
  if (!editing) return;
  // An empty name stands for no area. The camera is not touched, so the canvas keeps showing the
  // same place.
  sources_.bloc.add(CurrentAreaChanged({.name = QString(), .pageName = editing->pageName()}));
}

void AreasView::rename(const Area& area, const QString& pageName, const QString& text) {
  const auto editing = asEditing(sources_.bloc.state());
  if (!editing) return;
  const auto other =
      pageName == editing->pageName() ? std::optional(editing->page()) : editing->data().getPage(pageName);
  if (!other) return;
  // Inside the folder "a" the text "c" resolves to "a/c", so an ordinary rename does not move the
  // area out of its folder.
  const AreaRename renamed = resolveAreaRename(*other, allPages_->isChecked() ? QString() : folder_, area.name(), text);
  // No event is sent here, so no new state would redraw the list; the explicit rebuild puts the
  // stored name back in place of the typed one.
  if (renamed.problem == AreaRenameProblem::empty || renamed.name == area.name()) {
    rebuild();
    return;
  }
  // A second area of one name would make one delete take both: refused.
  if (renamed.problem == AreaRenameProblem::taken) {
    QToolTip::showText(mapToGlobal(QPoint(16, 48)), AppLocalizations::of(this).nameTaken(), this);
    rebuild();
    return;
  }
  // Renaming an area of another page also opens that page, and does so before the change is sent.
  if (pageName != editing->pageName()) sources_.bloc.add(PageChanged({.pageName = pageName}));
  // The old name finds the area and the new one travels inside the copy. Only the name differs, so
  // the contents have nowhere to move.
  sources_.bloc.add(AreaChanged(
      {.name = area.name(), .area = area.withName(renamed.name), .moveContents = false, .pageName = pageName}));
}

void AreasView::createArea(const AreaConfig& config) {
  const auto editing = asEditing(sources_.bloc.state());
  if (!editing || config.name.isEmpty()) return;
  // Starts at (0, 0), which is where the area goes in any mode other than the current centre.
  QPointF position;
  if (config.positionMode == AreaPositionMode::currentCenter) {
    const CameraTransform& camera = sources_.transform.state();
    const QSizeF view = sources_.viewportSize ? sources_.viewportSize() : QSizeF();
    const QPointF centre = camera.localToGlobal(QPointF(view.width() / 2, view.height() / 2));
    // The position is the top left corner, so half the size is taken off: a centre of (500, 400)
    // and an area of 200 by 100 give (400, 350).
    position = centre - QPointF(config.width / 2, config.height / 2);
  }
  const Area area({.name = config.name,
                   .width = config.width,
                   .height = config.height,
                   .position = position,
                   .isInitial = config.isInitial});
  // The area has to be created before the next event can make it current by its name. The page
  // then has an area, so the rebuild shows the list where the form was.
  sources_.bloc.add(AreasCreated(
      {.areas = List<AreaPreset>(
           {AreaPreset({.page = editing->pageName(), .name = QString(), .quality = 1.0, .area = area})})}));
  sources_.bloc.add(CurrentAreaChanged({.name = config.name, .pageName = editing->pageName()}));
}

}  // namespace quillet
