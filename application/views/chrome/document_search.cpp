/*
 * Runs the popup that searches the open document and lists what it finds. A change of the field's
 * text goes through queryChanged(), which remembers the query and the state and starts a short
 * timer; the timer leads to startSearch() and then to the coroutine runSearch(), which searches on
 * the worker if there is one. showPhase() rebuilds the list for each outcome, and openResult()
 * turns a chosen result into a page change or a tool change. generation_ ties a running search to
 * the query it was started for, so an answer that comes too late is dropped.
 */
#include <application/views/chrome/document_search.h>

#include <application/i18n/app_localizations.h>
#include <application/renderers/visualizer/tool_visualizer.h>
#include <application/views/chrome/search_title.h>
#include <application/views/chrome/tool_icon_cache.h>
#include <application/widgets/plain_text.h>
#include <async_state/async/detach.h>
#include <async_state/workers/workers.h>
#include <material_vireo/look/vireo_theme.h>
#include <material_vireo/widgets/kit_icons.h>
#include <quillet_api/helpers/search/document_search.h>
#include <quillet_api/models/element/label_element.h>

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

namespace quillet {

namespace {

// Gives the state as a loaded document when it is being edited or presented, else null; the cast
// relies on this check of the kind. The pointer is borrowed, so the caller must hold the shared
// state for as long as it uses the result.
const DocumentLoaded* searchableState(const DocumentStatePtr& state) {
  if (!state || (state->kind() != DocumentState::Kind::editing && state->kind() != DocumentState::Kind::presenting))
    return nullptr;
  return static_cast<const DocumentLoaded*>(state.get());
}

// The magnifier, drawn on the kit's grid.
void paintSearchGlyph(QPainter& p) {
  p.drawEllipse(QPointF(10.5, 10.5), 6, 6);
  p.drawLine(QPointF(15, 15), QPointF(20, 20));
}

QIcon searchGlyphIcon(QColor color, int size = 24) {
  return KitIcons::drawn([](QPainter& p, QColor) { paintSearchGlyph(p); }, color, size);
}

// The last branch draws a page sheet. It serves page results, and also a tool for which
// buildTile() got a null icon from the tool icons.
QIcon resultKindIcon(const SearchResult& result, QColor color) {
  return KitIcons::drawn(
      [&result](QPainter& p, QColor) {
        if (result.is<WaypointResult>()) {
          p.drawPolygon(QPolygonF({QPointF(12, 21), QPointF(6, 11), QPointF(12, 3), QPointF(18, 11)}));
        } else if (result.is<AreaResult>()) {
          p.drawRect(QRectF(4, 6, 16, 12));
          p.drawLine(QPointF(4, 10), QPointF(20, 10));
        } else if (result.is<ElementResult>()) {
          p.drawLine(QPointF(5, 5), QPointF(19, 5));
          p.drawLine(QPointF(12, 5), QPointF(12, 19));
        } else {
          p.drawPolygon(QPolygonF({QPointF(6, 3), QPointF(14, 3), QPointF(18, 7), QPointF(18, 21), QPointF(6, 21)}));
          p.drawLine(QPointF(9, 12), QPointF(15, 12));
          p.drawLine(QPointF(9, 16), QPointF(15, 16));
        }
      },
      color, 20);
}

// A page whose real name leaves no display name is shown as untitled, so neither a title nor a
// subtitle ends up blank.
QString pageDisplayName(const QString& stem, const AppLocalizations& l) {
  const QString name = NoteData::getPageNameFromRealName(stem);
  return name.isEmpty() ? l.untitled() : name;
}

// A result row: pressed as a whole, a press and a release on it, like a
// list row. It takes the press itself (its labels let it through), since a
// popup hands the release only to the widget that took the press. The
// current row, which Enter opens, is drawn like the hovered one.
class SearchResultTile : public QFrame {
 public:
  SearchResultTile(std::function<void()> onPressed, QWidget* parent)
      : QFrame(parent), onPressed_(std::move(onPressed)) {
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
  }
  void setCurrent(bool current) {
    // A move of the marker calls this on every tile, so a tile whose mark does not change returns
    // before it asks for a repaint.
    if (current_ == current) return;
    current_ = current;
    setProperty("current", current);
    update();
  }

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    pressed_ = event->button() == Qt::LeftButton;
    event->accept();
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    // Only a left press followed by a left release inside the row counts. Pressing, dragging off
    // the row and letting go there opens nothing.
    const bool tapped = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    pressed_ = false;
    event->accept();
    // The callback comes last, once the press is cleared and the event accepted, because it can
    // close the view this row belongs to.
    if (tapped && onPressed_) onPressed_();
  }
  void paintEvent(QPaintEvent*) override {
    // A row that is neither hovered nor current paints no layer of its own. One of the two gives
    // an alpha of 0.08, both together 0.12, so the current row still answers to the pointer.
    if (!underMouse() && !current_) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 12, 12);
    QColor layer = VireoTheme::of(this).scheme.onSurface;
    layer.setAlphaF(current_ && underMouse() ? 0.12 : 0.08);
    p.fillPath(path, layer);
  }

 private:
  std::function<void()> onPressed_;
  bool pressed_ = false;
  bool current_ = false;
};

// The icon in its container-coloured, rounded box.
class ResultIconBox : public QWidget {
 public:
  ResultIconBox(QIcon icon, QWidget* parent) : QWidget(parent), icon_(std::move(icon)) { setFixedSize(36, 36); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 10, 10);
    p.fillPath(path, VireoTheme::of(this).scheme.primaryContainer);
    // The 20 pixel icon is centred in the 36 pixel box: (36 - 20) / 2 leaves 8 on each side.
    icon_.paint(&p, QRect(8, 8, 20, 20));
  }

 private:
  QIcon icon_;
};

}  // namespace

// Works from its arguments alone and touches no widget, which lets runSearch() call it on a worker
// as well as on the UI thread. No value means there was no document to search; an empty list means
// that nothing matched.
std::optional<std::vector<SearchResult>> searchDocumentState(const DocumentStatePtr& state, const QString& query) {
  const DocumentLoaded* loaded = searchableState(state);
  if (!loaded) return std::nullopt;
  // A presentation searches the document it presents, with the present tool bar.
  const NoteData note = loaded->data().setInfo(loaded->info());
  auto results = GlobalSearchHelper::search(note, literalSearchPattern(query), loaded->pageName(), loaded->page());
  std::vector<SearchResult> found;
  // Results are drawn one at a time, and the loop stops asking once it has 20 or the search runs
  // out, so further matches are not collected.
  while (found.size() < std::size_t(kMaxSearchResults)) {
    auto next = results.next();
    if (!next) break;
    found.push_back(std::move(*next));
  }
  return found;
}

DocumentSearchButton::DocumentSearchButton(DocumentSearchSources sources, QWidget* parent)
    : QToolButton(parent), sources_(std::move(sources)) {
  setObjectName(QStringLiteral("searchButton"));
  setAutoRaise(true);
  setToolTip(AppLocalizations::of(parent ? parent : this).search());
  setIcon(searchGlyphIcon(palette().color(QPalette::ButtonText)));
  setMinimumSize(40, 40);
  connect(this, &QToolButton::clicked, this, &DocumentSearchButton::openView);
}

// An open view is a child of the button, and is deleted here while the button is still whole. If
// it was closed and has deleted itself, the QPointer is null and the delete does nothing.
DocumentSearchButton::~DocumentSearchButton() { delete view_; }

void DocumentSearchButton::openView() {
  // A second request while the view is open brings back the existing one with its query and
  // results, and only moves the focus to the field.
  if (view_) {
    view_->raise();
    view_->field()->setFocus(Qt::ShortcutFocusReason);
    return;
  }
  view_ = new DocumentSearchView(sources_, this);
  view_->show();
  view_->field()->setFocus(Qt::ShortcutFocusReason);
}

DocumentSearchView::DocumentSearchView(DocumentSearchSources sources, QWidget* anchor)
    : QFrame(anchor, Qt::Popup), sources_(std::move(sources)) {
  setObjectName(QStringLiteral("searchView"));
  // Closing deletes the view, which clears the button's QPointer; the next openView() therefore
  // builds a new one with an empty field.
  setAttribute(Qt::WA_DeleteOnClose);
  setFrameShape(QFrame::StyledPanel);
  const AppLocalizations& l = AppLocalizations::of(anchor);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(8, 8, 8, 8);
  column->setSpacing(6);
  field_ = new QLineEdit(this);
  field_->setObjectName(QStringLiteral("searchField"));
  field_->setPlaceholderText(l.searchDocument());
  field_->setClearButtonEnabled(true);
  field_->addAction(searchGlyphIcon(palette().color(QPalette::Text), 18), QLineEdit::LeadingPosition);
  column->addWidget(field_);
  auto* scroll = new QScrollArea(this);
  scroll_ = scroll;
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list_ = new QWidget(scroll);
  listLayout_ = new QVBoxLayout(list_);
  listLayout_->setContentsMargins(0, 6, 0, 6);
  listLayout_->setSpacing(0);
  scroll->setWidget(list_);
  column->addWidget(scroll, 1);

  debounce_ = new QTimer(this);
  // Single shot, and started again by each new query: letters typed less than 150 ms apart lead to
  // one search, for the last text.
  debounce_->setSingleShot(true);
  debounce_->setInterval(150);
  connect(debounce_, &QTimer::timeout, this, &DocumentSearchView::startSearch);
  connect(field_, &QLineEdit::textChanged, this, &DocumentSearchView::queryChanged);
  connect(field_, &QLineEdit::returnPressed, this, &DocumentSearchView::submit);
  // The filter sees the field's keys before the field does, which is how Up and Down can move
  // through the results without taking the focus away.
  field_->installEventFilter(this);

  // Anchored below the button, 400 to 560 wide, at most 480 high, on screen.
  const QPoint below = anchor->mapToGlobal(QPoint(0, anchor->height()));
  QRect area = anchor->screen() ? anchor->screen()->availableGeometry() : QRect(below, QSize(560, 480));
  // The width leaves 16 pixels of the screen free where the limits allow it: a screen 500 wide
  // gives 484, one 1920 wide gives 560, and one 380 wide still gives 400.
  const int width = std::clamp(area.width() - 16, 400, 560);
  QRect geometry(below, QSize(width, 480));
  // The right edge is corrected first and the left edge second, so on a screen narrower than the
  // view the left side with the start of the field stays visible.
  if (geometry.right() > area.right()) geometry.moveRight(area.right());
  if (geometry.left() < area.left()) geometry.moveLeft(area.left());
  setGeometry(geometry);
  // The field is still empty here, so this shows the opening message and schedules the first fit
  // of the height.
  queryChanged();
}

// Picks the result rows by object name. The message box and the loading row have other names, and
// a stretch item has no widget, so outside the results phase the list is empty.
QList<QWidget*> DocumentSearchView::tiles() const {
  QList<QWidget*> found;
  for (int i = 0; i < listLayout_->count(); ++i)
    if (QWidget* w = listLayout_->itemAt(i)->widget(); w && w->objectName() == QStringLiteral("searchResult"))
      found.push_back(w);
  return found;
}

void DocumentSearchView::clearList() {
  // takeAt() hands the layout item over to the caller, so it is deleted here whether or not it
  // carries a widget; stretch items carry none.
  while (QLayoutItem* item = listLayout_->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      // Deleted later (a tile may be what was pressed), out of the list at once.
      w->hide();
      w->setParent(nullptr);
      w->deleteLater();
    }
    delete item;
  }
}

void DocumentSearchView::showMessage(const QString& glyph, const QString& title, const QString& help) {
  const ColorScheme& scheme = VireoTheme::of(this).scheme;
  auto* box = new QWidget(list_);
  box->setObjectName(QStringLiteral("searchMessage"));
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(16, 24, 16, 24);
  column->setSpacing(0);
  auto* icon = new QLabel(box);
  icon->setAlignment(Qt::AlignCenter);
  // An empty glyph stands for the drawn magnifier; the failure message passes a character of its
  // own, which is set as text in a larger font.
  if (glyph.isEmpty()) {
    icon->setPixmap(searchGlyphIcon(scheme.onSurfaceVariant, 32).pixmap(32, 32));
  } else {
    icon->setText(glyph);
    QFont big = icon->font();
    big.setPixelSize(28);
    icon->setFont(big);
  }
  column->addWidget(icon);
  column->addSpacing(12);
  auto* heading = new QLabel(title, box);
  heading->setObjectName(QStringLiteral("searchMessageTitle"));
  heading->setTextFormat(Qt::PlainText);
  heading->setAlignment(Qt::AlignCenter);
  column->addWidget(heading);
  column->addSpacing(8);
  auto* text = new QLabel(help, box);
  text->setTextFormat(Qt::PlainText);
  text->setAlignment(Qt::AlignCenter);
  text->setWordWrap(true);
  QPalette muted = text->palette();
  muted.setColor(QPalette::WindowText, scheme.onSurfaceVariant);
  text->setPalette(muted);
  column->addWidget(text);
  listLayout_->addWidget(box);
  listLayout_->addStretch(1);
}

void DocumentSearchView::fitHeight() {
  // At most 480 high, shrinking to what it shows.
  const QMargins margins = contentsMargins() + layout()->contentsMargins();
  // Wrapped titles take their height from the width they get.
  const int room = width() - margins.left() - margins.right() - style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  // The wanted height is added up from the rows themselves. A row that wraps is asked for its
  // height at the room left after margins and scroll bar, as its plain size hint would assume
  // another width.
  int content = listLayout_->contentsMargins().top() + listLayout_->contentsMargins().bottom();
  for (int i = 0; i < listLayout_->count(); ++i) {
    QLayoutItem* item = listLayout_->itemAt(i);
    content += item->hasHeightForWidth() ? item->heightForWidth(room) : item->sizeHint().height();
  }
  const int wanted = margins.top() + margins.bottom() + field_->sizeHint().height() + layout()->spacing() + content +
                     2 * frameWidth() + 4;
  // Only the height follows the content; the width set in the constructor stays. Content above the
  // limit is reached through the scroll area.
  resize(width(), std::min(480, wanted));
}

// The one place that swaps what the list shows. For the results phase results_ must be filled
// before the call, since the tiles are built from it here.
void DocumentSearchView::showPhase(Phase phase) {
  phase_ = phase;
  clearList();
  const AppLocalizations& l = AppLocalizations::of(this);
  switch (phase) {
    case Phase::empty: showMessage(QString(), l.searchDocument(), l.searchDocumentHelp()); break;
    case Phase::noDocument: break;
    case Phase::loading: {
      auto* row = new QWidget(list_);
      row->setObjectName(QStringLiteral("searchLoading"));
      auto* layout = new QHBoxLayout(row);
      layout->addStretch(1);
      auto* spinner = new QProgressBar(row);
      // Equal minimum and maximum turn the progress bar into a busy indicator without a
      // percentage.
      spinner->setRange(0, 0);
      spinner->setFixedSize(20, 20);
      spinner->setTextVisible(false);
      layout->addWidget(spinner);
      layout->addSpacing(12);
      auto* text = new QLabel(l.loading(), row);
      text->setTextFormat(Qt::PlainText);
      layout->addWidget(text);
      layout->addStretch(1);
      listLayout_->addWidget(row);
      listLayout_->addStretch(1);
      break;
    }
    case Phase::failed: showMessage(QStringLiteral("\u26a0"), l.searchFailed(), l.searchFailedHelp()); break;
    case Phase::noResults: showMessage(QString(), l.searchNoResults(), l.searchNoResultsHelp()); break;
    case Phase::results: {
      for (const SearchResult& result : results_) listLayout_->addWidget(buildTile(result));
      listLayout_->addStretch(1);
      // Needs the tiles in the layout, since setCurrent() finds them there. A new list therefore
      // starts with its first row marked, also when the arrows had moved further down in the
      // previous one.
      setCurrent(0);
      break;
    }
  }
  // Once the new rows are shown: a layout counts hidden widgets as empty.
  QTimer::singleShot(0, this, [this] { fitHeight(); });
}

// Builds one row from a result: the branches below choose the title, the kind and the page, and
// the rest lays them out in the same way for every kind.
QWidget* DocumentSearchView::buildTile(const SearchResult& result) {
  const AppLocalizations& l = AppLocalizations::of(this);
  const ColorScheme& scheme = VireoTheme::of(this).scheme;
  QString display, kind, page;
  QIcon icon;
  const QColor iconColor = scheme.onPrimaryContainer;
  if (auto tool = result.as<ToolResult>()) {
    // A tool whose own name is blank is listed under the localized name of its type; any other
    // name is shown as it was given.
    display = tool->name().trimmed().isEmpty() ? toolLocalizedName(tool->tool(), this) : tool->name();
    kind = l.tool();
    ToolIconCache icons;
    icon = icons.icon(tool->tool(), iconColor, 20);
  } else if (auto waypoint = result.as<WaypointResult>()) {
    display = waypoint->waypoint().name().value_or(QString());
    kind = l.waypoint();
    page = waypoint->page();
  } else if (auto area = result.as<AreaResult>()) {
    display = area->area().name();
    kind = l.area();
    page = area->page();
  } else if (auto element = result.as<ElementResult>()) {
    display = element->text();
    kind = element->element().is<MarkdownElement>() ? l.markdown() : l.text();
    page = element->page();
  } else if (auto pageResult = result.as<PageResult>()) {
    display = pageDisplayName(pageResult->name(), l);
    kind = l.page();
  }
  if (icon.isNull()) icon = resultKindIcon(result, iconColor);
  // Waypoints, areas and texts name their page after the kind even when the page string is empty,
  // and pageDisplayName() then supplies the text. Tools and pages leave page empty and get no
  // suffix.
  if (!page.isEmpty() || result.is<WaypointResult>() || result.is<AreaResult>() || result.is<ElementResult>())
    kind += QStringLiteral(" \u00b7 ") + pageDisplayName(page, l);

  // The row keeps its own copy of the result, because results_ can be replaced while the row is
  // still waiting to be deleted.
  auto* tile = new SearchResultTile([this, result] { openResult(result); }, list_);
  tile->setObjectName(QStringLiteral("searchResult"));
  auto* row = new QHBoxLayout(tile);
  row->setContentsMargins(8, 2, 8, 2);
  row->setSpacing(12);
  row->addWidget(new ResultIconBox(icon, tile));
  auto* column = new QVBoxLayout();
  column->setSpacing(0);
  auto* title = new QLabel(tile);
  title->setObjectName(QStringLiteral("searchResultTitle"));
  // Rich text of our own making: the document's text in it is escaped.
  title->setTextFormat(Qt::RichText);
  title->setWordWrap(true);
  // Caps a long wrapped title at two lines of text, so that one result cannot push the others out
  // of the view.
  title->setMaximumHeight(title->fontMetrics().lineSpacing() * 2 + 2);
  // The matches are marked for cachedQuery_, the query these results were found with, and not for
  // what the field holds at this moment.
  title->setText(searchTitleHtml(searchTitle(display, cachedQuery_), scheme.primary));
  column->addWidget(title);
  auto* subtitle = new ElidedLabel(tile);
  subtitle->setObjectName(QStringLiteral("searchResultKind"));
  subtitle->setFullText(kind);
  column->addWidget(subtitle);
  row->addLayout(column, 1);
  auto* arrow = new QLabel(QStringLiteral("\u203a"), tile);
  QPalette muted = arrow->palette();
  muted.setColor(QPalette::WindowText, scheme.onSurfaceVariant);
  arrow->setPalette(muted);
  row->addWidget(arrow);
  // The row takes the pointer as a whole; a rich-text title would keep a press.
  for (QWidget* child : tile->findChildren<QWidget*>()) child->setAttribute(Qt::WA_TransparentForMouseEvents);
  return tile;
}

// Decides what a changed text means: an empty one resets the search, one without a searchable
// document shows an empty list, and a new one is recorded and started after the delay. submit()
// calls it too, to bring the search up to date before opening anything.
void DocumentSearchView::queryChanged() {
  const QString query = field_->text().trimmed();
  if (query.isEmpty()) {
    debounce_->stop();
    // A search may still be running for the previous text; with a new generation its answer no
    // longer matches and cannot replace the opening message.
    ++generation_;
    cachedQuery_.clear();
    cachedState_.reset();
    results_.clear();
    showPhase(Phase::empty);
    return;
  }
  const DocumentStatePtr state = sources_.state ? sources_.state() : nullptr;
  if (!searchableState(state)) {
    showPhase(Phase::noDocument);
    return;
  }
  // The same query over the very same state is shown already, or on its way.
  if (query == cachedQuery_ && state == cachedState_) return;
  // The new generation disowns the search before this one. The states are compared as pointers, so
  // a document that has a new state object is searched again even for the same query.
  ++generation_;
  cachedQuery_ = query;
  cachedState_ = state;
  showPhase(Phase::loading);
  debounce_->start();
}

void DocumentSearchView::startSearch() {
  // The timer can fire after the text has moved on without a new search being recorded, for
  // instance when the document went away in between; the remembered query is then out of date and
  // is not run.
  if (field_->text().trimmed() != cachedQuery_) return;
  detach(runSearch(this, generation_, cachedState_, cachedQuery_), QStringLiteral("document search"));
}

// Static, with a QPointer to the view, because the view can be closed and deleted while the worker
// is busy. State and query are taken by value so that they live in the coroutine across the wait.
QCoro::Task<> DocumentSearchView::runSearch(QPointer<DocumentSearchView> self, std::uint64_t generation,
                                            DocumentStatePtr state, QString query) {
  std::optional<std::vector<SearchResult>> found;
  bool failed = false;
  try {
    if (Workers* workers = self->sources_.workers) {
      auto searching = workers->run([state, query] { return searchDocumentState(state, query); });
      found = co_await searching;
    } else {
      found = searchDocumentState(state, query);
    }
  } catch (...) {
    failed = true;
  }
  // The view is tested before its generation is read, as it may be gone by now. A newer query or a
  // hidden view has raised the generation, and this answer is then discarded.
  if (!self || self->generation_ != generation) co_return;
  // A search that failed or had no document leaves no value and is stored as an empty list. This
  // comes before showPhase(), which builds its tiles from results_.
  self->results_ = found.value_or(std::vector<SearchResult>());
  self->showPhase(failed ? Phase::failed : self->results_.empty() ? Phase::noResults : Phase::results);
  if (self->openFirstWhenDone_) {
    self->openFirstWhenDone_ = false;
    // The request to open the first result is honoured only if the search succeeded, found
    // something, and the field still holds the query it ran for.
    if (!failed && !self->results_.empty() && self->field_->text().trimmed() == query)
      self->openResult(self->results_.front());
  }
}

// Enter opens the marked result if the list is up to date, and otherwise waits for the search that
// will bring it.
void DocumentSearchView::submit() {
  if (field_->text().trimmed().isEmpty() || !searchableState(sources_.state ? sources_.state() : nullptr)) return;
  // If the document has a new state since the list was made, this starts a new search and the
  // phase turns to loading. If query and state are unchanged, the phase stays as it is.
  queryChanged();
  if (phase_ == Phase::loading) {
    // Enter before the list came: the first result opens once it is there.
    openFirstWhenDone_ = true;
    // An active timer means the search has not begun, so the rest of the delay is skipped. With
    // the timer stopped it is already running, and starting it again would do the work twice.
    if (debounce_->isActive()) {
      debounce_->stop();
      startSearch();
    }
    return;
  }
  if (phase_ == Phase::results && !results_.empty())
    openResult(results_[std::size_t(std::clamp(current_, 0, int(results_.size()) - 1))]);
}

void DocumentSearchView::setCurrent(int index) {
  const QList<QWidget*> shown = tiles();
  // The index is held within the list and does not wrap: with three rows, Down on row 2 asks for 3
  // and stays at 2, and Up on row 0 stays at 0. Without rows it is -1.
  current_ = shown.isEmpty() ? -1 : std::clamp(index, 0, int(shown.size()) - 1);
  // The cast holds because tiles() returns only widgets named searchResult, and buildTile() gives
  // that name to SearchResultTile objects.
  for (int i = 0; i < shown.size(); ++i) static_cast<SearchResultTile*>(shown[i])->setCurrent(i == current_);
  if (current_ >= 0) scroll_->ensureWidgetVisible(shown[current_], 0, 6);
}

bool DocumentSearchView::eventFilter(QObject* watched, QEvent* event) {
  // The arrows walk the results while the field keeps the keyboard.
  if (watched == field_ && event->type() == QEvent::KeyPress && phase_ == Phase::results) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Down || key == Qt::Key_Up) {
      setCurrent(current_ + (key == Qt::Key_Down ? 1 : -1));
      // The key is consumed, so the field does not act on it as well. In the other phases the
      // arrows go on to the field as usual.
      return true;
    }
  }
  return QFrame::eventFilter(watched, event);
}

void DocumentSearchView::openResult(const SearchResult& result) {
  // A closed view lives on until its deferred deletion; a second press or a late call in that time
  // must not navigate again.
  if (!isVisible()) return;
  // The state is read anew, since the document may have changed or closed after the search. The
  // local pointer keeps it alive for the tool count below.
  const DocumentStatePtr state = sources_.state ? sources_.state() : nullptr;
  const DocumentLoaded* loaded = searchableState(state);
  if (!loaded) return;
  const int tools = int(loaded->info().tools().size());
  // The popup goes away before the editor changes page or tool. Deletion on close is deferred to
  // the event loop, so this object and a result held in results_ can still be used below.
  close();
  if (auto tool = result.as<ToolResult>()) {
    // The index dates from the time of the search. If the bar has since shrunk to 4 tools, a
    // result with index 4 is ignored instead of choosing a tool that is not there.
    if (tool->index() >= 0 && tool->index() < tools && sources_.changeTool) sources_.changeTool(int(tool->index()));
    return;
  }
  if (!sources_.changePage) return;
  if (auto page = result.as<PageResult>()) {
    // A page result names only the page; the results below also give a position, and a waypoint
    // its zoom as well.
    sources_.changePage(PageChanged({.pageName = page->name()}));
  } else if (auto element = result.as<ElementResult>()) {
    sources_.changePage(PageChanged({.pageName = element->page(), .position = element->position()}));
  } else if (auto area = result.as<AreaResult>()) {
    sources_.changePage(PageChanged({.pageName = area->page(), .position = area->area().position()}));
  } else if (auto waypoint = result.as<WaypointResult>()) {
    sources_.changePage(PageChanged({.pageName = waypoint->page(),
                                     .position = waypoint->waypoint().position(),
                                     .zoom = waypoint->waypoint().scale()}));
  }
}

void DocumentSearchView::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    close();
    return;
  }
  QFrame::keyPressEvent(event);
}

// A hide can come while a search is running. With the generation raised, that search finds itself
// outdated when it resumes, even if the view has not been deleted yet.
void DocumentSearchView::hideEvent(QHideEvent* event) {
  // Closing forgets the search.
  ++generation_;
  cachedQuery_.clear();
  cachedState_.reset();
  QFrame::hideEvent(event);
}

}  // namespace quillet
