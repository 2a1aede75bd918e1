/*
 * Shows the waypoints of the open page as rows and turns clicks on them into bloc events and
 * camera moves. Edits go to the bloc, and the state that comes back leads to rebuild(), which
 * compares it with what was last built and replaces the body whole when something differs. Camera
 * changes take a lighter path and just mark the rows again through positions_. Row callbacks hold
 * the waypoint or name they were built with, so rename and reorder read the bloc state anew before
 * they send an event.
 */
#include <application/views/navigator/waypoints_view.h>

#include <application/bloc/document_bloc.h>
#include <application/bloc/document_state.h>
#include <application/cubits/transform_cubit.h>
#include <application/i18n/app_localizations.h>
#include <application/views/navigator/navigator_dialogs.h>
#include <application/views/navigator/waypoint_list.h>
#include <application/widgets/lists/editable_list_tile.h>
#include <application/widgets/lists/reorderable_list.h>
#include <async_state/async/detach.h>
#include <material_vireo/l10n/vireo_localizations.h>
#include <quillet_api/protocol/document_event.h>
#include <quillet_api/protocol/waypoint_events.h>

#include <QAction>
#include <QFrame>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

namespace quillet {

namespace {

QFrame* divider(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  return line;
}

}  // namespace

WaypointsView::WaypointsView(NavigatorSources sources, QWidget* parent) : QWidget(parent), sources_(sources) {
  setObjectName(QStringLiteral("waypointsView"));
  const AppLocalizations& l = AppLocalizations::of(parent ? parent : this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  search_ = new QLineEdit(this);
  search_->setObjectName(QStringLiteral("waypointSearch"));
  search_->setPlaceholderText(l.search());
  search_->setClearButtonEnabled(true);
  auto* searchBox = new QVBoxLayout;
  searchBox->setContentsMargins(8, 8, 8, 8);
  searchBox->addWidget(search_);
  column->addLayout(searchBox);
  column->addWidget(divider(this));
  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  auto* inner = new QWidget(scroll);
  content_ = new QVBoxLayout(inner);
  content_->setContentsMargins(0, 0, 0, 0);
  content_->setSpacing(0);
  // This stretch stays the last item of content_; rebuild() inserts the body at index 0, before
  // it, so the rows keep to the top.
  content_->addStretch(1);
  scroll->setWidget(inner);
  column->addWidget(scroll, 1);
  add_ = new QPushButton(QStringLiteral("+  ") + l.add(), this);
  add_->setObjectName(QStringLiteral("addWaypoint"));
  auto* addRow = new QHBoxLayout;
  addRow->setContentsMargins(8, 8, 8, 8);
  addRow->addStretch(1);
  addRow->addWidget(add_);
  addRow->addStretch(1);
  column->addLayout(addRow);
  connect(add_, &QPushButton::clicked, this, &WaypointsView::openCreateDialog);
  connect(search_, &QLineEdit::textChanged, this, [this] { rebuild(); });
  subscriptions_.push_back(sources_.bloc.subscribe([this](const DocumentStatePtr&) { rebuild(); }));
  subscriptions_.push_back(sources_.transform.subscribe([this](const CameraTransform&) { refreshHighlight(); }));
  rebuild();
}

// The callbacks capture this, so they are dropped before the members and child widgets they use
// are destroyed.
WaypointsView::~WaypointsView() { subscriptions_.clear(); }

void WaypointsView::rebuild() {
  const auto editing = asEditing(sources_.bloc.state());
  const std::vector<Waypoint> waypoints =
      editing ? std::vector<Waypoint>(editing->page().waypoints().begin(), editing->page().waypoints().end())
              : std::vector<Waypoint>{};
  const QString pageName = editing ? editing->pageName() : QString();
  // The last test tells an empty page from no editing state, which can both give an empty list:
  // body_ exists exactly while an editing state is shown. On the first call with nothing open the
  // comparisons hold, and built_ alone lets it through so that add_ gets disabled.
  if (built_ && waypoints == builtFrom_ && pageName == builtPage_ && search_->text() == builtSearch_ &&
      bool(editing) == bool(body_))
    return;
  built_ = true;
  builtFrom_ = waypoints;
  builtPage_ = pageName;
  builtSearch_ = search_->text();
  // positions_ holds plain pointers to the rows, so it is emptied before they go;
  // refreshHighlight() would otherwise reach deleted tiles.
  positions_.clear();
  origin_ = nullptr;
  list_ = nullptr;
  if (body_) {
    // Should the bloc emit while a row's callback still runs, that row must outlive this call, so
    // deletion waits for the event loop. Hidden at once, the old body does not show beside the new
    // one.
    body_->hide();
    body_->deleteLater();
    body_ = nullptr;
  }
  add_->setEnabled(bool(editing));
  if (!editing) return;
  body_ = new QWidget(this);
  auto* column = new QVBoxLayout(body_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  const DocumentPage& page = editing->page();
  column->addWidget(buildOriginTile(page));
  column->addWidget(divider(body_));
  column->addWidget(buildWaypointList(page));
  content_->insertWidget(0, body_);
  refreshHighlight();
}

// The page's origin, to jump to, replace or (when moved) reset.
EditableListTile* WaypointsView::buildOriginTile(const DocumentPage& page) {
  const AppLocalizations& l = AppLocalizations::of(this);
  const Waypoint origin = pageOrigin(page);
  QList<QAction*> originActions;
  auto* replace = new QAction(l.replace(), body_);
  replace->setObjectName(QStringLiteral("replace"));
  connect(replace, &QAction::triggered, this, [this, origin] { openReplaceDialog(origin); });
  originActions.push_back(replace);
  if (!isDefaultOrigin(origin)) {
    auto* reset = new QAction(VireoLocalizations::of(this).reset(), body_);
    reset->setObjectName(QStringLiteral("reset"));
    connect(reset, &QAction::triggered, this, [this] {
      detach(
          [](QPointer<WaypointsView> self) -> QCoro::Task<> {
            // The view is passed as a parameter, not captured: parameters are copied into the
            // coroutine and last across co_await, while captures would go with the lambda object.
            // The QPointer turns null if the view is destroyed while the question is open.
            auto asking = confirmReset(self);
            const bool yes = co_await asking;
            if (!yes || !self) co_return;
            // Read after the answer, since the document may have changed or closed during the
            // wait.
            const auto now = asEditing(self->sources_.bloc.state());
            if (!now) co_return;
            const Waypoint reset({.name = std::nullopt, .position = QPointF(0, 0), .scale = 1.0});
            self->sources_.bloc.add(
                WaypointChanged({.name = std::nullopt, .waypoint = reset, .pageName = now->pageName()}));
            self->jumpTo(reset);
          }(this),
          QStringLiteral("reset the origin"));
    });
    originActions.push_back(reset);
  }
  origin_ = new EditableListTile(
      {.initialValue = l.origin(), .actions = originActions, .onTap = [this, origin] { jumpTo(origin); }}, body_);
  origin_->setObjectName(QStringLiteral("originTile"));
  positions_.emplace_back(origin_, origin.position());
  return origin_;
}

// The named waypoints that match the search, in their order, to reorder.
ReorderableList* WaypointsView::buildWaypointList(const DocumentPage& page) {
  list_ = new ReorderableList(body_);
  list_->setObjectName(QStringLiteral("waypointList"));
  const auto shown = shownWaypoints(page, search_->text());
  for (std::size_t i = 0; i < shown.size(); ++i)
    list_->addItem(new ReorderableListItem(buildWaypointTile(shown[i]), int(i), true, list_));
  // The from index counts the rows as built, so the handler keeps its own copy of that list to
  // turn it into a name.
  connect(list_, &ReorderableList::reordered, this, [this, shown](int from, int to) {
    if (from >= 0 && from < int(shown.size())) reorder(*shown[std::size_t(from)].name(), to);
  });
  return list_;
}

// A waypoint's row: jump to it, rename, replace or delete it (asking first).
EditableListTile* WaypointsView::buildWaypointTile(const Waypoint& waypoint) {
  // The waypoint must have a name, as those from shownWaypoints() do.
  const AppLocalizations& l = AppLocalizations::of(this);
  const QString name = *waypoint.name();
  QList<QAction*> actions;
  auto* replaceOne = new QAction(l.replace(), body_);
  replaceOne->setObjectName(QStringLiteral("replace"));
  connect(replaceOne, &QAction::triggered, this, [this, waypoint] { openReplaceDialog(waypoint); });
  auto* remove = new QAction(l.delete_(), body_);
  remove->setObjectName(QStringLiteral("delete"));
  connect(remove, &QAction::triggered, this, [this, name] {
    detach(
        [](QPointer<WaypointsView> self, QString name) -> QCoro::Task<> {
          auto asking = confirmDelete(self);
          const bool yes = co_await asking;
          if (!yes || !self) co_return;
          const auto now = asEditing(self->sources_.bloc.state());
          if (!now) co_return;
          self->sources_.bloc.add(WaypointRemoved({.name = name, .pageName = now->pageName()}));
        }(this, name),
        QStringLiteral("delete a waypoint"));
  });
  actions << replaceOne << remove;
  // onSaved needs the tile, which does not exist until its options are complete. The shared holder
  // is empty at first and filled right after construction; its QPointer turns null when the tile
  // is deleted.
  auto holder = std::make_shared<QPointer<EditableListTile>>();
  auto* tile =
      new EditableListTile({.initialValue = name,
                            .onSaved = [this, name, holder](const QString& text) { rename(name, text, *holder); },
                            .actions = actions,
                            .onTap = [this, waypoint] { jumpTo(waypoint); }},
                           body_);
  *holder = tile;
  tile->setObjectName(QStringLiteral("waypoint:") + name);
  positions_.emplace_back(tile, waypoint.position());
  return tile;
}

// Compares positions without the zoom, so several rows at the camera's place are marked together.
// With no editing state positions_ is empty and nothing happens.
void WaypointsView::refreshHighlight() {
  const QPointF camera = sources_.transform.state().position;
  for (const auto& [tile, position] : positions_) tile->setSelected(camera == position);
}

void WaypointsView::jumpTo(const Waypoint& waypoint) {
  sources_.transform.teleportToWaypoint(waypoint);
  if (sources_.bake) sources_.bake();
}

// Returns without an event when the text is unchanged. With A and B on the page, renaming A to B
// gives the problem taken, and to an empty text the problem empty; in both cases the tile shows A
// again.
void WaypointsView::rename(const QString& oldName, const QString& text, EditableListTile* tile) {
  const auto editing = asEditing(sources_.bloc.state());
  if (!editing || text == oldName) return;
  // A second waypoint of one name would make every later change or delete
  // by that name hit both: a taken or empty name is refused.
  const auto problem = waypointNameProblem(editing->page(), text, oldName);
  if (problem != WaypointNameProblem::none) {
    if (tile) {
      // After the tile has taken the edited text, the old name goes back.
      QTimer::singleShot(0, tile, [tile = QPointer<EditableListTile>(tile), oldName] {
        if (tile) tile->setText(oldName);
      });
      QToolTip::showText(tile->mapToGlobal(QPoint(16, tile->height())),
                         problem == WaypointNameProblem::empty ? VireoLocalizations::of(this).shouldNotEmpty()
                                                               : AppLocalizations::of(this).nameTaken(),
                         tile);
    }
    return;
  }
  // Taken from the page rather than from the row, so the event carries its present position and
  // scale along with the new name.
  const auto waypoint = editing->page().getWaypointByName(oldName);
  if (!waypoint) return;
  sources_.bloc.add(
      WaypointChanged({.name = oldName, .waypoint = waypoint->withName(text), .pageName = editing->pageName()}));
}

// shownIndex counts the rows without the dragged one. With A, B, C stored and A, C shown, dropping
// C at 0 becomes full index 0, right before A.
void WaypointsView::reorder(const QString& name, int shownIndex) {
  const auto editing = asEditing(sources_.bloc.state());
  if (!editing) return;
  // The drop is counted in the shown list, which a search may have thinned.
  const auto index = fullWaypointIndex(editing->page(), search_->text(), name, shownIndex);
  if (!index) return;
  sources_.bloc.add(WaypointReordered({.name = name, .newIndex = *index, .pageName = editing->pageName()}));
}

// dialog_ is a QPointer and the dialog deletes itself on closing, so a second one is refused until
// the first is gone. The missing waypoint sets creating apart from replacing.
void WaypointsView::openCreateDialog() {
  if (dialog_ || !asEditing(sources_.bloc.state())) return;
  auto* dialog = new WaypointCreateDialog(sources_, std::nullopt, this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog_ = dialog;
  dialog->open();
}

// Serves the origin as well as named rows and shares dialog_ with openCreateDialog(), so one of
// the two dialogs is open at a time.
void WaypointsView::openReplaceDialog(const Waypoint& waypoint) {
  if (dialog_ || !asEditing(sources_.bloc.state())) return;
  auto* dialog = new WaypointCreateDialog(sources_, waypoint, this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog_ = dialog;
  dialog->open();
}

}  // namespace quillet
