/*
 * Lists the open page's layers as rows and turns the user's gestures on them into events for the
 * document bloc. Nothing here edits the document itself: a tap, menu choice or drag sends an
 * event, the bloc's new state comes back through the subscription, and the list is rebuilt if
 * something it shows has changed. The copy of the rows taken at that rebuild is what row numbers
 * refer to until the next one. A selection, held apart from the document, switches the rows to
 * tick boxes and adds a bar for acting on several layers at once.
 */
#include <application/views/navigator/layers_view.h>

#include <application/bloc/document_bloc.h>
#include <application/bloc/document_state.h>
#include <application/dialogs/dialog_run.h>
#include <application/i18n/app_localizations.h>
#include <application/views/navigator/layer_rows.h>
#include <application/views/navigator/navigator_dialogs.h>
#include <application/widgets/lists/editable_list_tile.h>
#include <application/widgets/lists/multi_select_region.h>
#include <application/widgets/lists/reorderable_list.h>
#include <async_state/async/detach.h>
#include <material_vireo/l10n/vireo_localizations.h>
#include <material_vireo/widgets/kit_texts.h>
#include <quillet_api/protocol/document_event.h>
#include <quillet_api/protocol/layer_events.h>
#include <record_kit/core/unique_id.h>

#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace quillet {

namespace {

QString layerTitle(const DocumentLayer& layer, const AppLocalizations& l) {
  return layer.name().isEmpty() ? l.layer() : layer.name();
}

// Picks any of the page's other layers to merge into one layer.
class LayerMergeDialog : public QDialog {
 public:
  // The choices are read from the page once, as the dialog opens; later changes to the page do not
  // alter the list. An empty target id is looked up as no id at all, because layers without one
  // are addressed by the empty string.
  LayerMergeDialog(DocumentBloc& bloc, QString target, QWidget* parent)
      : QDialog(parent), bloc_(bloc), target_(std::move(target)) {
    setObjectName(QStringLiteral("layerMergeDialog"));
    const AppLocalizations& l = AppLocalizations::of(parent);
    setWindowTitle(l.merge());
    auto* column = new QVBoxLayout(this);
    column->addWidget(plainLabel(l.merge(), this));
    if (const auto editing = asEditing(bloc_.state())) {
      const DocumentPage& page = editing->page();
      const DocumentLayer self = page.getLayer(target_.isEmpty() ? std::nullopt : std::optional(target_));
      column->addWidget(
          plainLabel(layerTitle(self, l) + QStringLiteral(" · ") + l.countElements(int(self.content().size())), this));
      auto* line = new QFrame(this);
      line->setFrameShape(QFrame::HLine);
      column->addWidget(line);
      for (const auto& layer : page.layers()) {
        const QString id = layerRowId(layer);
        if (id == target_) continue;
        auto* box = new QCheckBox(
            layerTitle(layer, l) + QStringLiteral(" · ") + l.countElements(int(layer.content().size())), this);
        box->setObjectName(QStringLiteral("merge:") + id);
        // Ids are kept in the order they were ticked, and that order goes into the merge. Ticking
        // c, then b, then unticking c leaves just b.
        connect(box, &QCheckBox::toggled, this, [this, id](bool on) {
          if (on)
            ticked_.push_back(id);
          else
            ticked_.removeOne(id);
        });
        column->addWidget(box);
      }
    }
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* cancel = dialogButton(KitTexts::cancel(), "cancel");
    auto* merge = dialogButton(l.merge(), "merge", true);
    row->addWidget(cancel);
    row->addWidget(merge);
    column->addLayout(row);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(merge, &QPushButton::clicked, this, [this] {
      // The state is read afresh, since editing may have ended while the dialog was open; then
      // nothing is sent and the dialog simply closes.
      const auto editing = asEditing(bloc_.state());
      if (editing) {
        // The target goes first because the first layer of a merge is the one that remains: target
        // a with c and b ticked sends a, c, b.
        QStringList layers{target_};
        layers += ticked_;
        bloc_.add(LayersMerged({.layers = List<QString>(layers.begin(), layers.end()),
                                .duplicate = false,
                                .pageName = editing->pageName()}));
      }
      accept();
    });
  }

 private:
  DocumentBloc& bloc_;
  QString target_;
  QStringList ticked_;
};

}  // namespace

LayersView::LayersView(NavigatorSources sources, QWidget* parent) : QWidget(parent), sources_(sources) {
  setObjectName(QStringLiteral("layersView"));
  // From top to bottom the column holds the selection bar (if shown), the list, a stretch and the
  // create button. The bar and the list come and go at the front, so the last two keep their
  // place.
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(0);
  create_ = new QPushButton(QStringLiteral("+  ") + VireoLocalizations::of(parent ? parent : this).create(), this);
  create_->setObjectName(QStringLiteral("createLayer"));
  auto* createRow = new QHBoxLayout;
  createRow->setContentsMargins(8, 8, 8, 8);
  createRow->addStretch(1);
  createRow->addWidget(create_);
  createRow->addStretch(1);
  column_->addStretch(1);
  column_->addLayout(createRow);
  connect(create_, &QPushButton::clicked, this, &LayersView::createLayer);
  // The bar is rebuilt first because the list's place in the column depends on whether a bar
  // exists. The rebuild is forced, as a changed selection is not among the things an unforced one
  // compares.
  connect(&selection_, &MultiSelectNotifier::changed, this, [this] {
    rebuildBar();
    rebuild(true);
  });
  subscriptions_.push_back(sources_.bloc.subscribe([this](const DocumentStatePtr&) { rebuild(); }));
  rebuild(true);
}

// The callbacks capture this view, so they are dropped before its other members are destroyed.
LayersView::~LayersView() { subscriptions_.clear(); }

// Handlers call this when they fire, so an event names the page open at that moment. Without an
// editing state the name is empty.
QString LayersView::pageName() const {
  const auto editing = asEditing(sources_.bloc.state());
  return editing ? editing->pageName() : QString();
}

void LayersView::rebuild(bool force) {
  const auto editing = asEditing(sources_.bloc.state());
  std::vector<DocumentLayer> rows = editing ? displayedLayers(editing->page()) : std::vector<DocumentLayer>{};
  const QString current = editing ? editing->currentLayer() : QString();
  const QSet<QString> hidden = editing ? editing->invisibleLayers() : QSet<QString>{};
  // Layers are compared by value, so a rename or a new element count also rebuilds. The last
  // condition tells a page without layers from no editing state at all: both give empty rows, but
  // only the first has a body.
  if (!force && built_ && rows == shown_ && current == shownCurrent_ && hidden == shownHidden_ &&
      bool(editing) == bool(body_))
    return;
  built_ = true;
  // Merging with a neighbour, range selection and reordering look rows up in this copy, so it must
  // always match the rows on screen.
  shown_ = rows;
  shownCurrent_ = current;
  shownHidden_ = hidden;
  list_ = nullptr;
  // Deletion is deferred because a rebuild can start inside a handler of one of these rows, such
  // as its tick box; deleting at once would destroy the sender while it is still running.
  if (body_) {
    body_->hide();
    body_->deleteLater();
    body_ = nullptr;
  }
  create_->setEnabled(bool(editing));
  if (!editing) {
    // Signals are blocked because the change handler would otherwise call back into this function
    // in the middle of its work.
    selection_.blockSignals(true);
    selection_.clear();
    selection_.blockSignals(false);
    return;
  }
  body_ = new QScrollArea(this);
  auto* scroll = static_cast<QScrollArea*>(body_);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  // The list must exist before the loop, since the row parts, actions and menus take it as their
  // parent and are deleted with it.
  list_ = new ReorderableList(scroll);
  list_->setObjectName(QStringLiteral("layerList"));
  const bool selecting = selection_.selectionMode();
  const DocumentLayer currentRecord = editing->page().getLayer(current);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const DocumentLayer& layer = rows[i];
    const QString id = layerRowId(layer);
    QWidget* leading = buildLayerLeading(id, editing->isLayerVisible(id), selecting);
    const QList<QAction*> actions = buildLayerActions(int(i), int(rows.size()), id, !(layer == currentRecord));
    // While selecting, the highlight marks the ticked rows; otherwise it marks the current layer.
    auto* tile = buildLayerTile(layer, int(i), selecting ? selection_.isSelected(id) : id == current, leading, actions);
    list_->addItem(new ReorderableListItem(tile, int(i), true, list_));
  }
  connect(list_, &ReorderableList::reordered, this, &LayersView::reorder);
  scroll->setWidget(list_);
  column_->insertWidget(bar_ ? 1 : 0, body_, 1);
  column_->setStretch(column_->indexOf(body_), 1);
}

// The row's leading part: its selection box, or the eye that shows or hides
// the layer.
QWidget* LayersView::buildLayerLeading(const QString& id, bool visible, bool selecting) {
  if (selecting) {
    auto* box = new QCheckBox(list_);
    box->setChecked(selection_.isSelected(id));
    // Listens to clicked, which setChecked does not emit, so restoring a tick never toggles the
    // selection.
    connect(box, &QCheckBox::clicked, this, [this, id] { selection_.toggle(id); });
    return box;
  }
  const AppLocalizations& l = AppLocalizations::of(this);
  auto* eye = new QToolButton(list_);
  eye->setObjectName(QStringLiteral("visibility"));
  eye->setAutoRaise(true);
  eye->setText(visible ? QStringLiteral("\U0001F441") : QStringLiteral("\u2012"));
  eye->setToolTip(visible ? l.hide() : l.show());
  // Sends the opposite of what the row showed when built: a visible layer asks for visible =
  // false. The rebuild that follows the change makes a new button with the new value.
  connect(eye, &QToolButton::clicked, this,
          [this, id, visible] { sources_.bloc.add(LayerVisibilityChanged({.id = id, .visible = !visible})); });
  return eye;
}

// The row's menu: merge (when there is another layer), duplicate, and
// delete (not for the current layer), which asks first.
QList<QAction*> LayersView::buildLayerActions(int row, int count, const QString& id, bool removable) {
  const AppLocalizations& l = AppLocalizations::of(this);
  QList<QAction*> actions;
  if (count >= 2) actions.push_back(buildMergeMenu(row, count, id)->menuAction());
  auto* duplicate = new QAction(l.duplicate(), list_);
  duplicate->setObjectName(QStringLiteral("duplicate"));
  connect(duplicate, &QAction::triggered, this, [this, id] {
    // Duplicating has no event of its own here: it is a merge of this single id with the duplicate
    // flag set.
    sources_.bloc.add(LayersMerged({.layers = List<QString>({id}), .duplicate = true, .pageName = pageName()}));
  });
  actions.push_back(duplicate);
  auto* remove = new QAction(l.delete_(), list_);
  remove->setObjectName(QStringLiteral("delete"));
  remove->setEnabled(removable);
  connect(remove, &QAction::triggered, this, [this, id] {
    // The lambda captures nothing and takes its values as parameters, which are copied into the
    // coroutine; captures would be gone once the temporary lambda is destroyed at the first
    // suspension. The QPointer shows whether the view was deleted while the question was open.
    detach(
        [](QPointer<LayersView> self, QString id) -> QCoro::Task<> {
          auto asking = confirmDelete(self);
          const bool yes = co_await asking;
          if (!yes || !self) co_return;
          self->sources_.bloc.add(LayerRemoved({.id = id, .pageName = self->pageName()}));
        }(this, id),
        QStringLiteral("delete a layer"));
  });
  actions.push_back(remove);
  return actions;
}

// Merges with the layer above or below, or with others chosen in a dialog.
QMenu* LayersView::buildMergeMenu(int row, int count, const QString& id) {
  const AppLocalizations& l = AppLocalizations::of(this);
  auto* merge = new QMenu(l.merge(), list_);
  merge->setObjectName(QStringLiteral("merge"));
  auto* up = merge->addAction(l.up());
  up->setObjectName(QStringLiteral("mergeUp"));
  // Of three rows, row 0 can merge only down, row 1 both ways and row 2 only up.
  up->setEnabled(row > 0);
  auto* down = merge->addAction(l.down());
  down->setObjectName(QStringLiteral("mergeDown"));
  down->setEnabled(row + 1 < count);
  auto* other = merge->addAction(l.other());
  other->setObjectName(QStringLiteral("mergeOther"));
  for (auto [action, isUp] : {std::pair{up, true}, std::pair{down, false}}) {
    const bool upward = isUp;
    connect(action, &QAction::triggered, this, [this, row, upward] {
      // The row number and the cached rows come from the same rebuild, so they agree. When there
      // is no usable neighbour, nothing is sent.
      const auto ids = mergeWithNeighbour(shown_, row, upward);
      if (ids)
        sources_.bloc.add(LayersMerged(
            {.layers = List<QString>(ids->begin(), ids->end()), .duplicate = false, .pageName = pageName()}));
    });
  }
  connect(other, &QAction::triggered, this, [this, id] { openMergeDialog(id); });
  return merge;
}

// The handlers capture the id and row by value, because the layer reference is not kept past the
// rebuild. A tap also moves the anchor for a later Shift click, and outside selection mode it
// makes the layer current; that event carries the id in its name field.
EditableListTile* LayersView::buildLayerTile(const DocumentLayer& layer, int row, bool selected, QWidget* leading,
                                             const QList<QAction*>& actions) {
  const AppLocalizations& l = AppLocalizations::of(this);
  const QString id = layerRowId(layer);
  auto* subtitle = new QLabel(l.countElements(int(layer.content().size())), list_);
  auto* tile = new EditableListTile(
      {.initialValue = layer.name(),
       .onSaved =
           [this, id](const QString& text) {
             sources_.bloc.add(LayerChanged({.id = id, .name = text, .pageName = pageName()}));
           },
       .selected = selected,
       .actions = actions,
       .leading = leading,
       .subtitle = subtitle,
       .onTap =
           [this, id, row] {
             clickAnchor_ = row;
             if (selection_.selectionMode())
               selection_.toggle(id);
             else
               sources_.bloc.add(CurrentLayerChanged({.name = id}));
           },
       .onLongPress =
           [this, id] {
             if (selection_.selectionMode()) return;
             selection_.enableSelectionMode();
             selection_.select(id);
           },
       .onSelectClick =
           [this, row](Qt::KeyboardModifiers modifiers) {
             QList<QString> ids;
             for (const auto& shown : shown_) ids.push_back(layerRowId(shown));
             applyClickSelection(selection_, ids, row, modifiers, clickAnchor_);
           },
       .textFormatter = [text = l.layer()](const QString& name) { return name.isEmpty() ? text : QString(); },
       .contentPadding = QMargins(16, 0, 40, 0)},
      list_);
  tile->setObjectName(QStringLiteral("layer:") + id);
  return tile;
}

// Leaves the bar null outside selection mode, which tells the next rebuild to put the list at the
// top of the column.
void LayersView::rebuildBar() {
  if (bar_) {
    bar_->hide();
    bar_->deleteLater();
  }
  bar_ = nullptr;
  if (!selection_.selectionMode()) return;
  const AppLocalizations& l = AppLocalizations::of(this);
  auto* bar = new QWidget(this);
  bar->setObjectName(QStringLiteral("layerSelectionBar"));
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(8, 4, 8, 4);
  auto chip = [&](const QString& text, const char* name) {
    auto* button = new QPushButton(text, bar);
    button->setObjectName(QString::fromLatin1(name));
    row->addWidget(button);
    return button;
  };
  connect(chip(l.delete_(), "deleteSelected"), &QPushButton::clicked, this, [this] {
    // The ids are taken before the question is asked, so the answer applies to the layers that
    // were selected when the button was clicked.
    const QStringList ids = selection_.selectedIds();
    if (ids.isEmpty()) return;
    detach(
        [](QPointer<LayersView> self, QStringList ids) -> QCoro::Task<> {
          auto asking = confirmDelete(self);
          const bool yes = co_await asking;
          if (!yes || !self) co_return;
          for (const QString& id : ids) self->sources_.bloc.add(LayerRemoved({.id = id, .pageName = self->pageName()}));
          self->selection_.clear();
        }(this, ids),
        QStringLiteral("delete layers"));
  });
  connect(chip(l.duplicate(), "duplicateSelected"), &QPushButton::clicked, this, [this] { mergeSelection(true); });
  connect(chip(l.merge(), "mergeSelected"), &QPushButton::clicked, this, [this] { mergeSelection(false); });
  row->addStretch(1);
  bar_ = bar;
  column_->insertWidget(0, bar);
}

// A duplicate needs at least one layer, a merge at least two. With one row ticked, duplicate sends
// an event and merge sends none, but the selection ends either way.
void LayersView::mergeSelection(bool duplicate) {
  const QStringList ids = selection_.selectedIds();
  if (ids.size() >= (duplicate ? 1 : 2))
    sources_.bloc.add(LayersMerged(
        {.layers = List<QString>(ids.begin(), ids.end()), .duplicate = duplicate, .pageName = pageName()}));
  selection_.clear();
}

void LayersView::createLayer() {
  if (!asEditing(sources_.bloc.state())) return;
  // The id is made here so that the second event can name the new layer; creation must therefore
  // be sent first. The empty name makes the row show the default title.
  const QString id = createUniqueId();
  sources_.bloc.add(LayerCreated({.name = QString(), .id = id, .pageName = pageName()}));
  sources_.bloc.add(CurrentLayerChanged({.name = id}));
}

// Both positions count from the top of the list, while the event wants an index from the bottom:
// of four rows, one dropped at the top gets index 3. A drop in place or a starting row out of
// range is ignored.
void LayersView::reorder(int from, int to) {
  if (from == to || from < 0 || from >= int(shown_.size())) return;
  const int count = int(shown_.size());
  const QString id = layerRowId(shown_[std::size_t(from)]);
  sources_.bloc.add(LayerOrderChanged({.id = id, .index = layerOrderIndex(count, to), .pageName = pageName()}));
}

QWidget* LayersView::openMergeDialog(const QString& id) {
  auto* dialog = new LayerMergeDialog(sources_.bloc, id, this);
  // The dialog deletes itself on closing and open() returns at once, so the returned pointer is
  // valid only while it is showing.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->open();
  return dialog;
}

}  // namespace quillet
