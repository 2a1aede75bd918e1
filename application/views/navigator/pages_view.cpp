/*
 * Lists the folders and pages of one location in a document, with a path field above and a bar
 * below for adding pages or working on a selection. Edits go to the document bloc as events; the
 * rows change when the new state comes back through the subscription. rebuild() compares its
 * inputs with those of the last build and replaces the list only if they differ or it is forced,
 * while addRows() and scheduleRows() fill it in batches. The selection is held by page key, and
 * its changed signal rebuilds both list and bar.
 */
#include <application/views/navigator/pages_view.h>

#include <application/bloc/document_bloc.h>
#include <application/bloc/document_state.h>
#include <application/cubits/settings/settings_cubit.h>
#include <application/dialogs/page_selection.h>
#include <application/i18n/app_localizations.h>
#include <application/services/page_preview_cache.h>
#include <application/views/navigator/navigator_dialogs.h>
#include <application/views/navigator/page_preview_view.h>
#include <application/widgets/lists/editable_list_tile.h>
#include <application/widgets/lists/multi_select_region.h>
#include <application/widgets/lists/reorderable_list.h>
#include <async_state/async/detach.h>
#include <material_vireo/l10n/vireo_localizations.h>
#include <quillet_api/protocol/document_event.h>
#include <quillet_api/protocol/page_events.h>

#include <QAction>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

#include <memory>

namespace quillet {

namespace {

QToolButton* iconButton(const QString& glyph, const QString& tip, const char* name, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setText(glyph);
  button->setToolTip(tip);
  // The text is a bare glyph, so the tip also serves as the name for assistive tools.
  button->setAccessibleName(tip);
  return button;
}

}  // namespace

PagesView::PagesView(NavigatorSources sources, QWidget* parent) : QWidget(parent), sources_(sources) {
  setObjectName(QStringLiteral("pagesView"));
  const AppLocalizations& l = AppLocalizations::of(parent ? parent : this);
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(0);
  auto* top = new QHBoxLayout;
  top->setContentsMargins(8, 8, 8, 8);
  location_ = new QLineEdit(this);
  location_->setObjectName(QStringLiteral("pageLocation"));
  location_->setPlaceholderText(l.location());
  top->addWidget(location_, 1);
  numbers_ = iconButton(QStringLiteral("#"), l.pages(), "pageNumbers", this);
  numbers_->setCheckable(true);
  top->addWidget(numbers_);
  auto* up = iconButton(QStringLiteral("\u2191"), l.goUp(), "goUp", this);
  top->addWidget(up);
  column_->addLayout(top);
  connect(numbers_, &QToolButton::clicked, this, &PagesView::togglePageNumbers);
  connect(up, &QToolButton::clicked, this, [this] { location_->setText(pageLocationUp(location_->text())); });
  // This fires for text set by code too, so a tap on a folder and the up button need only set the
  // path. The anchor is a position among the old location's pages and means nothing in the new
  // one.
  connect(location_, &QLineEdit::textChanged, this, [this] {
    clickAnchor_ = -1;
    rebuild();
    rebuildBar();
  });
  connect(&selection_, &MultiSelectNotifier::changed, this, [this] {
    // Forced, because the selection is not among the inputs rebuild() compares, yet it decides the
    // rows' check boxes and tap actions.
    rebuild(true);
    rebuildBar();
  });
  subscriptions_.push_back(sources_.bloc.subscribe([this](const DocumentStatePtr&) {
    rebuild();
    rebuildBar();
  }));
  rebuild(true);
  rebuildBar();
}

PagesView::~PagesView() { subscriptions_.clear(); }

PagePreviewSource PagesView::previewSource(const DocumentLoadSuccessPtr& state, const QString& page) const {
  return {.state = state, .session = pagePreviewSession(sources_.bloc), .pageName = page, .workers = sources_.workers};
}

// Counts pages only, so it differs from an index into rows_: after two folders the first page is
// row 2 but position 0. Gives -1 for a key that is not at this location.
int PagesView::pagePosition(const QString& key) const {
  const auto pages = pageRows();
  for (std::size_t i = 0; i < pages.size(); ++i)
    if (pages[i].path == key) return int(i);
  return -1;
}

std::vector<PageEntity> PagesView::pageRows() const {
  std::vector<PageEntity> pages;
  for (const auto& row : rows_)
    if (row.isFile) pages.push_back(row);
  return pages;
}

void PagesView::rebuild(bool force) {
  const auto editing = asEditing(sources_.bloc.state());
  std::vector<PageName> pages = editing ? editing->data().getPagesWithNames() : std::vector<PageName>{};
  const QString current = editing ? editing->pageName() : QString();
  // Without settings the previews are shown.
  const bool previews = !sources_.settings || sources_.settings->state().showNavigatorPreviews();
  // The body exists just when a document is being edited, so the comparison with body_ catches a
  // document that opens or closes. With no document previews_ is empty, and the loop below never
  // passes a null state on.
  if (!force && built_ && pages == builtPages_ && current == builtPage_ && location_->text() == builtLocation_ &&
      bool(editing) == bool(body_) && previews == builtPreviews_) {
    // The same rows: only the pictures follow the document.
    for (const auto& preview : previews_)
      if (preview) preview->setSource(previewSource(editing, preview->property("pageKey").toString()));
    return;
  }
  // The inputs are noted before the return for a missing document, so that state counts as built
  // too and is not built again on each notice.
  builtPreviews_ = previews;
  built_ = true;
  builtPages_ = pages;
  builtPage_ = current;
  builtLocation_ = location_->text();
  list_ = nullptr;
  if (body_) {
    body_->hide();
    // A rebuild can start in a handler of one of the list's own rows, such as a tap or a check
    // box, so the old body is only hidden now and deleted once control is back in the event loop.
    body_->deleteLater();
    body_ = nullptr;
  }
  rows_.clear();
  previews_.clear();
  if (!editing) return;
  rows_ = buildPageEntitiesForLocation(pages, location_->text());
  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  body_ = scroll;
  list_ = new ReorderableList(scroll);
  list_->setObjectName(QStringLiteral("pageList"));
  connect(list_, &ReorderableList::reordered, this, &PagesView::reorder);
  scroll->setWidget(list_);
  // Index 1 puts the list between the path row and the bar, which may already be in the column.
  column_->insertWidget(1, body_, 1);
  addRows(0);
}

void PagesView::addRows(std::size_t from) {
  // Later rows take the document as it is then: a change of its pages
  // rebuilds the list, any other change keeps these rows.
  const auto editing = asEditing(sources_.bloc.state());
  if (!editing) return;
  // The first screen at once, the rest in later turns of the loop, so a
  // document of a thousand pages shows its first rows (and previews) at
  // once and the window stays responsive while the others are built.
  constexpr std::size_t kFirstRows = 40;
  constexpr std::size_t kLaterRows = 50;
  // With 100 rows the batches are 0 to 39, 40 to 89 and 90 to 99.
  const std::size_t end = std::min(rows_.size(), from + (from == 0 ? kFirstRows : kLaterRows));
  const bool selecting = selection_.selectionMode();
  for (std::size_t i = from; i < end; ++i) {
    const PageEntity row = rows_[i];
    // The save handler needs its tile, but the tile is made from the options that hold the
    // handler. The holder is passed in empty and filled once the tile exists; being a QPointer, it
    // neither owns the tile nor outlasts it as a dangling pointer.
    auto tileHolder = std::make_shared<QPointer<EditableListTile>>();
    EditableListTileOptions options;
    options.initialValue = row.name;
    if (!row.isFile) {
      auto* folder = new QLabel(QStringLiteral("\U0001F4C1"), list_);
      options.leading = folder;
      options.onTap = [this, path = row.path] { location_->setText(path); };
    } else {
      setPageRowOptions(options, editing, row, i, tileHolder);
    }
    auto* tile = new EditableListTile(std::move(options), list_);
    *tileHolder = tile;
    tile->setObjectName((row.isFile ? QStringLiteral("page:") : QStringLiteral("folder:")) + row.path);
    list_->addItem(new ReorderableListItem(tile, int(i), row.isFile && !selecting, list_));
  }
  if (end < rows_.size()) scheduleRows(end, 0);
}

// A page's row: its selection box while selecting, else its preview (or an
// icon) with the page's actions; its number when numbers are shown.
void PagesView::setPageRowOptions(EditableListTileOptions& options, const DocumentLoadSuccessPtr& editing,
                                  const PageEntity& row, std::size_t index,
                                  const std::shared_ptr<QPointer<EditableListTile>>& tileHolder) {
  const AppLocalizations& l = AppLocalizations::of(this);
  if (selection_.selectionMode()) {
    auto* box = new QCheckBox(list_);
    box->setChecked(selection_.isSelected(row.path));
    connect(box, &QCheckBox::clicked, this, [this, key = row.path] {
      // Reset before the toggle: the changed signal rebuilds the bar, which would otherwise show
      // the old range error again, and syncRangeText() writes nothing while an error stands.
      error_.reset();
      selection_.toggle(key);
    });
    options.leading = box;
    options.selected = selection_.isSelected(row.path);
    options.onTap = [this, key = row.path] {
      error_.reset();
      // The handlers keep the page's key and look its position up when they run, as the anchor has
      // to match the rows of that moment.
      clickAnchor_ = pagePosition(key);
      selection_.toggle(key);
    };
  } else {
    setBrowsedPageOptions(options, editing, row, tileHolder);
  }
  options.onSelectClick = [this, key = row.path](Qt::KeyboardModifiers modifiers) {
    QList<QString> keys;
    // These keys and pagePosition() both leave folders out, so the position passed below is an
    // index into this list.
    for (const auto& page : pageRows()) keys.push_back(page.path);
    error_.reset();
    applyClickSelection(selection_, keys, pagePosition(key), modifiers, clickAnchor_);
  };
  if (pageNumbers_) {
    // The index counts from 0 and is shown from 1, so index 4 reads as page 5. A page the document
    // gives no index for falls back to its row.
    const auto pageIndex = editing->data().getPageIndex(row.path);
    options.subtitle = new QLabel(l.pageIndex(int(pageIndex.value_or(std::int64_t(index))) + 1), list_);
  }
  options.textFormatter = [untitled = l.untitled()](const QString& name) {
    return name.isEmpty() ? untitled : QString();
  };
}

// Outside selection: tap to open the page, a long press to start selecting,
// rename in place, and select, duplicate or delete (not the open page) from
// its menu.
void PagesView::setBrowsedPageOptions(EditableListTileOptions& options, const DocumentLoadSuccessPtr& editing,
                                      const PageEntity& row,
                                      const std::shared_ptr<QPointer<EditableListTile>>& tileHolder) {
  const AppLocalizations& l = AppLocalizations::of(this);
  const QString current = editing->pageName();
  // The setting as noted by the last rebuild, not as it is now, so that all batches of one list
  // look alike.
  if (builtPreviews_) {
    auto* preview = new PagePreviewView(previewSource(editing, row.path), list_);
    // rebuild() reads this key back when it keeps the rows and only hands the previews a new
    // source.
    preview->setProperty("pageKey", row.path);
    previews_.push_back(preview);
    options.leading = preview;
  } else {
    options.leading = new QLabel(QStringLiteral("\U0001F4C4"), list_);
  }
  // This mark needs no update of its own: the open page is one of the inputs rebuild() compares,
  // so opening another replaces the rows. The same holds for the disabled delete action below.
  options.selected = row.path == current;
  options.onTap = [this, key = row.path] {
    clickAnchor_ = pagePosition(key);
    sources_.bloc.add(PageChanged({.pageName = key}));
  };
  options.onLongPress = [this, key = row.path] {
    error_.reset();
    selection_.enableSelectionMode();
    selection_.select(key);
  };
  options.onSaved = [this, row, holder = tileHolder](const QString& text) { rename(row, text, *holder); };
  // The actions belong to the list and go with it at the next rebuild.
  auto* select = new QAction(l.select(), list_);
  select->setObjectName(QStringLiteral("select"));
  connect(select, &QAction::triggered, this, [this, key = row.path] {
    error_.reset();
    selection_.enableSelectionMode();
    selection_.select(key);
  });
  auto* copy = new QAction(l.duplicate(), list_);
  copy->setObjectName(QStringLiteral("duplicate"));
  connect(copy, &QAction::triggered, this, [this, row] { duplicate(row); });
  auto* remove = new QAction(l.delete_(), list_);
  remove->setObjectName(QStringLiteral("delete"));
  remove->setEnabled(row.path != current);
  connect(remove, &QAction::triggered, this, [this, key = row.path] {
    // The coroutine outlives the temporary lambda, so it takes the view and the key as parameters,
    // which are copied into its frame, and not as captures. The QPointer turns null if the view is
    // destroyed while the question is open.
    detach(
        [](QPointer<PagesView> self, QString key) -> QCoro::Task<> {
          auto asking = confirmDelete(self);
          const bool yes = co_await asking;
          if (!yes || !self) co_return;
          self->sources_.bloc.add(PageRemoved({.page = key}));
        }(this, key),
        QStringLiteral("delete a page"));
  });
  options.actions = {select, copy, remove};
}

void PagesView::scheduleRows(std::size_t from, int delayMs) {
  // Bound to the list: a rebuild replaces it, and its rows stop with it.
  QTimer::singleShot(delayMs, list_, [this, from, list = list_] {
    // A replaced list lives on until its deferred deletion, so its timer may still fire; without
    // this check its rows would be added to the new list.
    if (list != list_) return;
    // The previews on screen come first: more rows wait while one renders.
    const PagePreviewCache& cache = PagePreviewCache::instance();
    // Asks again every 10 ms until the cache has nothing running or queued, then goes on at the
    // same row.
    if (cache.running() || cache.queued() > 0) {
      scheduleRows(from, 10);
      return;
    }
    addRows(from);
  });
}

// Makes the bar anew for the current mode: the create bar outside selection, the selection bar
// while selecting, and none without a document.
void PagesView::rebuildBar() {
  const bool selecting = selection_.selectionMode();
  const bool focused = range_ && range_->hasFocus();
  // The field keeps its focus while the user types in it.
  if (bar_ && focused && selecting && pageNumbers_) {
    syncRangeText();
    return;
  }
  if (bar_) {
    // The close and select-all buttons sit in the bar and lead here from their own clicks, so the
    // bar must survive until those handlers return.
    bar_->hide();
    bar_->deleteLater();
  }
  bar_ = nullptr;
  const auto editing = asEditing(sources_.bloc.state());
  if (!editing) return;
  auto* bar = new QFrame(this);
  bar->setFrameShape(QFrame::StyledPanel);
  auto* rows = new QVBoxLayout(bar);
  rows->setContentsMargins(8, 4, 8, 4);
  auto* line = new QHBoxLayout;
  rows->addLayout(line);
  if (!selecting) {
    fillCreateBar(bar, line, *editing);
  } else {
    fillSelectionBar(bar, line);
    if (pageNumbers_) addRangeField(bar, rows);
  }
  bar_ = bar;
  column_->addWidget(bar);
}

// Outside selection: a new page before or after the open one, first or last.
void PagesView::fillCreateBar(QFrame* bar, QHBoxLayout* line, const DocumentLoadSuccess& editing) {
  const AppLocalizations& l = AppLocalizations::of(this);
  bar->setObjectName(QStringLiteral("pagesCreateBar"));
  line->addWidget(new QLabel(VireoLocalizations::of(this).create(), bar));
  line->addStretch(1);
  // With the open page at index 2, a page before it goes in at 2 and one after it at 3. If the
  // index is unknown, "before" passes none, as "last" does, and "after" passes 0. The numbers are
  // fixed in the handlers, but each new document state makes a new bar with new ones.
  const auto index = editing.data().getPageIndex(editing.pageName());
  const std::int64_t i = index.value_or(-1);
  connect(iconButton(QStringLiteral("\u2912"), l.insertBefore(), "insertBefore", bar), &QToolButton::clicked, this,
          [this, index] { addPage(index); });
  connect(iconButton(QStringLiteral("\u2913"), l.insertAfter(), "insertAfter", bar), &QToolButton::clicked, this,
          [this, i] { addPage(i + 1); });
  connect(iconButton(QStringLiteral("\u21E4"), l.insertFirst(), "insertFirst", bar), &QToolButton::clicked, this,
          [this] { addPage(0); });
  connect(iconButton(QStringLiteral("\u21E5"), l.insertLast(), "insertLast", bar), &QToolButton::clicked, this,
          [this] { addPage(); });
  // findChildren() gives the buttons in the order they were created, so the order of the
  // statements above is the order on screen.
  for (auto* button : bar->findChildren<QToolButton*>()) line->addWidget(button);
}

// While selecting: close, the count, select or deselect all, and delete the
// selected pages as one step.
void PagesView::fillSelectionBar(QFrame* bar, QHBoxLayout* line) {
  const AppLocalizations& l = AppLocalizations::of(this);
  bar->setObjectName(QStringLiteral("pagesSelectionBar"));
  auto* close = iconButton(QStringLiteral("\u2715"), VireoLocalizations::of(this).close(), "closeSelection", bar);
  connect(close, &QToolButton::clicked, this, &PagesView::clearSelection);
  line->addWidget(close);
  const int n = int(selection_.selectedIds().size());
  auto* count = new QLabel(l.countPages(n), bar);
  count->setObjectName(QStringLiteral("selectedCount"));
  line->addWidget(count, 1);
  // toggleAllPages() makes the same comparison of counts, so the button's glyph and its effect
  // agree.
  const bool all = n == int(pageRows().size());
  auto* toggle = iconButton(all ? QStringLiteral("\u2610") : QStringLiteral("\u2611"),
                            all ? l.deselect() : l.selectAll(), "toggleAll", bar);
  connect(toggle, &QToolButton::clicked, this, &PagesView::toggleAllPages);
  line->addWidget(toggle);
  auto* remove = iconButton(QStringLiteral("\U0001F5D1"), l.delete_(), "deleteSelected", bar);
  remove->setEnabled(n > 0);
  connect(remove, &QToolButton::clicked, this, [this] {
    // Taken before the question is asked: a selection that changes meanwhile does not alter what
    // is deleted.
    const QStringList keys = selection_.selectedIds();
    if (keys.isEmpty()) return;
    detach(
        [](QPointer<PagesView> self, QStringList keys) -> QCoro::Task<> {
          auto asking = confirmDelete(self);
          const bool yes = co_await asking;
          if (!yes || !self) co_return;
          // The pages deleted together come back with one undo.
          std::vector<DocumentEvent> removals;
          for (const QString& key : keys) removals.emplace_back(PageRemoved({.page = key}));
          self->sources_.bloc.addAsOneStep(std::move(removals));
          self->clearSelection();
        }(this, keys),
        QStringLiteral("delete pages"));
  });
  line->addWidget(remove);
}

// The pages to select by their numbers ("1-3, 5"), and why a range is wrong.
void PagesView::addRangeField(QFrame* bar, QVBoxLayout* rows) {
  const AppLocalizations& l = AppLocalizations::of(this);
  range_ = new QLineEdit(bar);
  range_->setObjectName(QStringLiteral("pageRange"));
  range_->setPlaceholderText(QStringLiteral("1-3, 5"));
  range_->setToolTip(l.pages());
  // The field is made anew with each bar, so the text is kept in rangeText_ and the message in
  // error_ to be shown again.
  range_->setText(rangeText_);
  rows->addWidget(range_);
  rangeError_ = new QLabel(error_.value_or(QString()), bar);
  rangeError_->setObjectName(QStringLiteral("pageRangeError"));
  rangeError_->setVisible(error_.has_value());
  rows->addWidget(rangeError_);
  // textEdited comes from the user's typing alone and not from setText(), so text written by
  // setRangeText() does not come back as a new selection.
  connect(range_, &QLineEdit::textEdited, this, [this](const QString& text) {
    rangeText_ = text;
    applyRangeSelection(text);
  });
  connect(range_, &QLineEdit::returnPressed, this, [this] { applyRangeSelection(range_->text(), true); });
  syncRangeText();
}

void PagesView::syncRangeText() {
  // A faulty range stays as typed so that it can be corrected, and text is not rewritten under the
  // user's cursor.
  if (!pageNumbers_ || error_ || (range_ && range_->hasFocus())) return;
  const auto pages = pageRows();
  std::vector<int> positions;
  for (std::size_t i = 0; i < pages.size(); ++i)
    if (selection_.isSelected(pages[i].path)) positions.push_back(int(i));
  setRangeText(formatPageSelection(positions));
}

void PagesView::setRangeText(const QString& text) {
  rangeText_ = text;
  // rangeText_ is stored even when there is no field, for the next one to start with. Equal text
  // is left alone, which keeps the cursor where it is.
  if (!range_ || range_->text() == text) return;
  writingRange_ = true;
  range_->setText(text);
  range_->setCursorPosition(int(text.size()));
  writingRange_ = false;
}

// Replaces the selection with the pages named in the text. For "1-3, 5" the positions are 0, 1, 2
// and 4, counted among this location's pages without its folders. Text that does not parse leaves
// the selection as it was and shows the error.
void PagesView::applyRangeSelection(const QString& text, bool normalizeText) {
  if (writingRange_) return;
  const auto pages = pageRows();
  const auto positions = parsePageSelection(text, int(pages.size()));
  if (!positions) {
    error_ = AppLocalizations::of(this).error();
    if (rangeError_) {
      rangeError_->setText(*error_);
      rangeError_->show();
    }
    return;
  }
  error_.reset();
  // Hidden by hand, since rebuildBar() keeps the old bar while the field has the focus.
  if (rangeError_) rangeError_->hide();
  rangeText_ = text;
  QList<QString> keys;
  for (int p : *positions) keys.push_back(pages[std::size_t(p)].path);
  const bool keepMode = !keys.isEmpty();
  // Clearing and selecting would each be free to signal, and a signal in between would rebuild
  // list and bar for an empty selection. Blocked, they end in the single changed signal below.
  selection_.blockSignals(true);
  selection_.clear();
  if (keepMode) selection_.selectAll(keys);
  selection_.blockSignals(false);
  // Written before the signal, so a bar rebuilt by it starts with the tidied text.
  if (normalizeText) setRangeText(formatPageSelection(*positions));
  Q_EMIT selection_.changed();
}

// Clears the selection if it is as large as the number of pages here, else selects every page of
// this location, with one changed signal in either case.
void PagesView::toggleAllPages() {
  const auto pages = pageRows();
  const bool all = int(selection_.selectedIds().size()) == int(pages.size());
  error_.reset();
  selection_.blockSignals(true);
  selection_.clear();
  if (!all) {
    QList<QString> keys;
    for (const auto& page : pages) keys.push_back(page.path);
    selection_.selectAll(keys);
  }
  selection_.blockSignals(false);
  Q_EMIT selection_.changed();
}

// The error and the range text go first, because clearing the selection may rebuild the bar from
// them.
void PagesView::clearSelection() {
  error_.reset();
  setRangeText(QString());
  selection_.clear();
}

void PagesView::togglePageNumbers() {
  pageNumbers_ = !pageNumbers_;
  // The click has already toggled the button; this ties its look to the member that the rows and
  // the bar go by.
  numbers_->setChecked(pageNumbers_);
  if (!pageNumbers_) {
    error_.reset();
    setRangeText(QString());
  }
  // Forced, as the numbers are not among the inputs rebuild() compares.
  rebuild(true);
  rebuildBar();
}

// Adds a page at the index, or at the end when there is none. The new page takes the backgrounds
// of the open one.
void PagesView::addPage(std::optional<std::int64_t> index) {
  const auto editing = asEditing(sources_.bloc.state());
  if (!editing) return;
  const AppLocalizations& l = AppLocalizations::of(this);
  // Named by the document's page count: with 4 pages the new one gets the name for number 5.
  const QString name = l.pageIndex(int(editing->data().getPages().size()) + 1);
  std::optional<InitialAreaDetails> initialArea;
  // If an area is open, the new page starts with a first area of the same width and height; its
  // name is the one for area 1.
  if (auto area = editing->page().getAreaByName(editing->currentAreaName());
      area && !editing->currentAreaName().isEmpty())
    initialArea = InitialAreaDetails({.width = area->width(), .height = area->height(), .name = l.areaIndex(1)});
  const DocumentPage page = PageAddedDetails({.index = index, .name = name, .initialArea = initialArea})
                                .resolvePage(editing->page().backgrounds());
  sources_.bloc.add(
      PagesAdded({.pages = List<PageAddedDetails>({PageAddedDetails(
                      {.index = index, .page = page, .addNumber = true, .name = name, .initialArea = initialArea})})}));
}

void PagesView::duplicate(const PageEntity& row) {
  const auto editing = asEditing(sources_.bloc.state());
  if (!editing) return;
  const NoteData& data = editing->data();
  // The open page comes from the editing state itself, any other from the document's data; a key
  // found in neither ends the call.
  const auto page = row.path == editing->pageName() ? std::optional(editing->page()) : data.getPage(row.path);
  if (!page) return;
  std::int64_t index = 0;
  if (auto known = data.getPageIndex(row.path)) {
    // Right behind the original: a page at index 2 gets its copy at 3. The row's position stands
    // in only if the document knows no index for the key.
    index = *known + 1;
  } else {
    for (std::size_t i = 0; i < rows_.size(); ++i)
      if (rows_[i].path == row.path) index = std::int64_t(i) + 1;
  }
  // The copy keeps the folder of the page it copies.
  QString name = row.name;
  // The row's name lacks the location, so the full name is looked up by key: "Sketch" in folder
  // "Work" is stored as "Work/Sketch".
  for (const auto& pageName : data.getPagesWithNames())
    if (pageName.stem == row.path) name = pageName.name;
  sources_.bloc.add(PagesAdded({.pages = List<PageAddedDetails>({PageAddedDetails(
                                    {.index = index, .page = *page, .addNumber = true, .name = name})})}));
}

void PagesView::rename(const PageEntity& row, const QString& text, EditableListTile* tile) {
  if (!asEditing(sources_.bloc.state())) return;
  // At the location "Work", the input "Sketch" gives "Work/Sketch" and "/Sketch" gives "Sketch" at
  // the top level.
  const QString name = resolvePageRename(location_->text(), text);
  // "/" makes folders; a NUL is the one character no page name keeps.
  if (!name.contains(QChar::Null)) {
    sources_.bloc.add(PageRenamed({.oldName = row.path, .newName = name}));
    return;
  }
  // The list may have been rebuilt since the edit began; then there is no tile to restore or to
  // show the message at.
  if (!tile) return;
  // After the tile has taken the edited text, the stored name goes back.
  QTimer::singleShot(0, tile, [tile = QPointer<EditableListTile>(tile), shown = row.name] {
    if (tile) tile->setText(shown);
  });
  QToolTip::showText(tile->mapToGlobal(QPoint(16, tile->height())), AppLocalizations::of(this).error(), tile);
}

// Both numbers are rows of rows_, folders included; pageReorderIndex() turns them into an index in
// the document's page order.
void PagesView::reorder(int from, int to) {
  const auto editing = asEditing(sources_.bloc.state());
  if (!editing || from == to) return;
  const auto index = pageReorderIndex(editing->data(), rows_, from, to);
  if (!index) {
    // A refused drop changes no input of rebuild(), so only a forced one puts the rows back in the
    // document's order.
    rebuild(true);
    return;
  }
  // rows_ still has the order from before the drag, so `from` finds the page that was moved.
  sources_.bloc.add(PageReordered({.page = rows_[std::size_t(from)].path, .newIndex = *index}));
}

}  // namespace quillet
