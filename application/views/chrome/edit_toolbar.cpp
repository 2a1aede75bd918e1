/*
 * Lays out the editor's tool bar: an optional temporary tool, a grid with a button for each tool
 * of the document and the add button, then the document, lock and menu buttons. Changes of the
 * document, the tool runtime and the settings lead to rebuild(), which reads the present state and
 * adapts the existing buttons to it. Taps and drops go the other way, to the tool runtime, the
 * host or the document bloc, and the bar is then drawn from their state again. order_ and shown_
 * run in parallel: a button's slot index finds its tool in shown_.
 */
#include <application/views/chrome/edit_toolbar.h>

#include <application/widgets/plain_text.h>

#include <application/bloc/document_bloc.h>
#include <application/bloc/document_state.h>
#include <application/cubits/editor_tool.h>
#include <application/cubits/editor_view.h>
#include <application/cubits/settings/settings_cubit.h>
#include <application/i18n/app_localizations.h>
#include <application/renderers/visualizer/tool_visualizer.h>
#include <application/views/chrome/tool_slot_button.h>
#include <material_vireo/widgets/see_through_scroll.h>
#include <quillet_api/protocol/document_event.h>

#include <QBoxLayout>
#include <QFrame>
#include <QGridLayout>
#include <QMenu>
#include <QScrollArea>
#include <QWheelEvent>
#include <QScrollBar>
#include <QStyle>
#include <QToolButton>

#include <set>

namespace quillet {

// Rebuilds run at every document change; an icon set again would repaint the button for nothing.
static void setToolbarIconOnce(QToolButton* button, const QIcon& icon, int size) {
  // Icons are compared by cache key, which tells whether they are the same icon object or copies
  // of it, not whether they look alike. The check saves work as long as the caller passes an icon
  // that was kept from before.
  if (button->icon().cacheKey() != icon.cacheKey()) button->setIcon(icon);
  if (button->iconSize() != QSize(size, size)) button->setIconSize(QSize(size, size));
}

namespace {

// Tools that run once when chosen: their cells stay expanded with a marker.
bool isActionTool(const Tool& tool) {
  // Besides staying expanded, these tools get the "action" indicator in updateSlot(), which takes
  // precedence over the caret of the current tool.
  return tool.is<EyeDropperTool>() || tool.is<ExportTool>() || tool.is<FullScreenTool>() || tool.is<CollectionTool>() ||
         tool.is<RedoTool>() || tool.is<UndoTool>() || tool.is<ImportTool>();
}

QString caretName(CaretDirection direction) {
  switch (direction) {
    case CaretDirection::up: return QStringLiteral("up");
    case CaretDirection::down: return QStringLiteral("down");
    case CaretDirection::left: return QStringLiteral("left");
    case CaretDirection::right: return QStringLiteral("right");
  }
  return {};
}

// Sets a styled property and repolishes only when it changed.
void setStyleProperty(QWidget* widget, const char* name, const QVariant& value) {
  // A style sheet rule that selects on a property is not evaluated again when the property
  // changes; unpolishing and polishing the widget makes it so. That is costly for a whole bar,
  // hence the comparison first.
  if (widget->property(name) == value) return;
  widget->setProperty(name, value);
  widget->style()->unpolish(widget);
  widget->style()->polish(widget);
  widget->update();
}

}  // namespace

// What of the tool runtime's state the bar shows: its other changes (the
// foregrounds, the cursor) rebuild nothing.
struct EditToolbar::ToolsSnapshot {
  // The handlers are kept as plain addresses and only compared, never followed, so the snapshot
  // does not keep a handler alive. Toggled slots and the selection are copied, since the state
  // they come from moves on.
  std::optional<int> index;
  const Handler* handler = nullptr;
  const Handler* temporary = nullptr;
  std::vector<int> toggled;
  std::vector<SelectionItem> selection;
  bool operator==(const ToolsSnapshot&) const = default;

  static ToolsSnapshot of(const ToolRuntimeState& state) {
    ToolsSnapshot s{state.index, state.handler.get(), state.temporaryHandler.get(), {}, {}};
    // A slot whose handler is null counts as not toggled, the same test that rebuild() uses for
    // the checked look.
    for (const auto& [slot, handler] : state.toggleableHandlers)
      if (handler) s.toggled.push_back(slot);
    if (state.selection) s.selection = state.selection->selected();
    return s;
  }
};

EditToolbar::EditToolbar(Sources sources, Options options, QWidget* parent)
    : QWidget(parent), sources_(sources), options_(options) {
  setObjectName(QStringLiteral("editToolbar"));
  // The selectors match the properties that updateSlot() sets on each button. Qt style sheets
  // write the namespace separator of a class name as two dashes.
  setStyleSheet(
      QStringLiteral("quillet--ToolSlotButton[outlined=\"true\"] { border: 1px solid palette(mid); "
                     "border-radius: 8px; }"
                     "quillet--ToolSlotButton[highlighted=\"true\"] { background: palette(midlight); "
                     "border-radius: 8px; }"));
  const bool horizontal = direction() == Qt::Horizontal;
  auto* outer = new QBoxLayout(QBoxLayout::LeftToRight, this);
  outer->setContentsMargins(0, 0, 0, 0);
  scroll_ = new QScrollArea(this);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setWidgetResizable(true);
  outer->addWidget(scroll_);

  content_ = new QWidget;
  // The bar runs left to right whatever the text direction.
  content_->setLayoutDirection(Qt::LeftToRight);
  contentLayout_ = new QBoxLayout(horizontal ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom, content_);
  contentLayout_->setContentsMargins(2, 2, 2, 2);
  contentLayout_->setSpacing(2);

  temporary_ = makeSlot();
  temporary_->setObjectName(QStringLiteral("temporaryTool"));
  temporary_->setParent(content_);
  temporary_->hide();
  connect(temporary_, &ToolSlotButton::tapped, this, [this](Qt::KeyboardModifiers modifiers) {
    // The button stays in existence while hidden, so its handlers look at temporaryTool_, which
    // updateTemporary() sets at each rebuild and empties when no temporary tool is active.
    if (!temporaryTool_) return;
    if (modifiers & Qt::ControlModifier)
      sources_.tools.insertSelection(*temporaryTool_);
    else
      sources_.tools.changeSelection(*temporaryTool_, true);
  });
  connect(temporary_, &ToolSlotButton::longPressed, this, [this] {
    if (temporaryTool_) sources_.tools.changeSelection(*temporaryTool_, true);
  });
  divider_ = new QFrame(content_);
  static_cast<QFrame*>(divider_)->setFrameShape(horizontal ? QFrame::VLine : QFrame::HLine);
  divider_->hide();
  contentLayout_->addWidget(temporary_);
  contentLayout_->addWidget(divider_);

  grid_ = new QWidget(content_);
  gridLayout_ = new QGridLayout(grid_);
  gridLayout_->setContentsMargins(0, 0, 0, 0);
  gridLayout_->setSpacing(0);
  contentLayout_->addWidget(grid_);

  const AppLocalizations& l = AppLocalizations::of(parent ? static_cast<QObject*>(parent) : this);
  add_ = new QToolButton(grid_);
  add_->setObjectName(QStringLiteral("addTool"));
  add_->setText(QStringLiteral("+"));
  add_->setToolTip(l.add());
  add_->setAutoRaise(true);
  connect(add_, &QToolButton::clicked, this, [this] { sources_.host.openAddDialog(); });

  trailing_ = new QWidget(content_);
  trailingLayout_ = new QBoxLayout(horizontal ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom, trailing_);
  trailingLayout_->setContentsMargins(0, 0, 0, 0);
  document_ = new QToolButton(trailing_);
  document_->setObjectName(QStringLiteral("documentButton"));
  document_->setToolTip(l.document());
  document_->setText(QStringLiteral("D"));
  document_->setCheckable(true);
  document_->setAutoRaise(true);
  connect(document_, &QToolButton::clicked, this, [this] {
    // The click has already flipped this checkable button by itself. The rebuild afterwards sets
    // it to what the selection really holds, so a second click does not leave it unchecked while
    // the document is still selected.
    sources_.tools.changeSelection(DocumentSelectionItem{sources_.host.editorIdentity()}, true);
    rebuild();
  });
  trailingLayout_->addWidget(document_);
  // The lock button is made only when there is a view to lock, and after the document button,
  // which puts it behind that one in the trailing part.
  if (sources_.view) buildLockMenu();
  contentLayout_->addWidget(trailing_);
  contentLayout_->addStretch(1);
  // The scroll area takes ownership of the content here, together with everything placed in it.
  scroll_->setWidget(content_);
  makeSeeThrough(scroll_);
  // No scroll bar over the buttons: more tools than fit (the document and
  // lock buttons after them) scroll along the bar, the wheel included, and
  // never across it.
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Wheel events reach the viewport of a scroll area first, so the filter is installed there and
  // not on the scroll area.
  scroll_->viewport()->installEventFilter(this);

  followSources();
  rebuild();
}

// Defined in this file because ToolsSnapshot is complete only here, and the pointer that owns one
// needs the full type to destroy it.
EditToolbar::~EditToolbar() = default;

bool EditToolbar::eventFilter(QObject* watched, QEvent* event) {
  if (watched == scroll_->viewport() && event->type() == QEvent::Wheel) {
    const auto* wheel = static_cast<QWheelEvent*>(event);
    QScrollBar* along = direction() == Qt::Horizontal ? scroll_->horizontalScrollBar() : scroll_->verticalScrollBar();
    // Either wheel turns the bar along its length, a notch three steps.
    const QPoint turned = wheel->angleDelta();
    // The axis that turned further decides, and the vertical one wins a tie; a horizontal bar thus
    // scrolls with an ordinary wheel as well as with a sideways swipe.
    const int delta = std::abs(turned.y()) >= std::abs(turned.x()) ? turned.y() : turned.x();
    // A full notch is 120. With a single step of 20, a notch towards the user (-120) moves the bar
    // forward by 60, and a touchpad delta of -40 moves it by 20. The scroll bar itself keeps the
    // value in its range.
    along->setValue(along->value() - delta * along->singleStep() * 3 / 120);
    (direction() == Qt::Horizontal ? scroll_->verticalScrollBar() : scroll_->horizontalScrollBar())->setValue(0);
    // Consumed, so that the scroll area does not move a second time for the same turn.
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void EditToolbar::followSources() {
  documentSubscription_ = sources_.bloc.subscribe([this](const DocumentStatePtr&) { rebuild(); });
  toolsSubscription_ = sources_.tools.subscribe([this](const ToolRuntimeState& state) {
    // rebuild() stores the snapshot it drew, so a notification that changes none of its fields
    // ends here. Before the first rebuild there is no snapshot to compare with, and the change is
    // let through.
    if (toolsSeen_ && *toolsSeen_ == ToolsSnapshot::of(state)) return;
    rebuild();
  });
  if (sources_.settings) {
    settingsSubscription_ = sources_.settings->subscribe([this](const QuilletSettings& s) {
      // These four values are the ones rebuild() copied from the settings. A setting added to the
      // bar must be copied there and compared here, or a change of it would show only at the next
      // unrelated rebuild.
      if (s.toolbarSize() == metricsSize_ && s.toolbarRows() == rows_ && s.toolbarPosition() == position_ &&
          s.inputConfiguration() == input_)
        return;
      rebuild();
    });
  }
  // A change of the view concerns only the check marks in the lock menu, so the tool buttons are
  // left alone.
  if (sources_.view) viewSubscription_ = sources_.view->subscribe([this](const EditorViewState&) { buildLockMenu(); });
}

void EditToolbar::setHoldDelay(int ms) {
  // Remembered as well as applied, because buttons made by later rebuilds get it from makeSlot().
  // A negative value makes makeSlot() leave a new button's own delay in place.
  holdDelay_ = ms;
  temporary_->setHoldDelay(ms);
  for (auto* button : std::as_const(slots_)) button->setHoldDelay(ms);
}

ToolSlotButton* EditToolbar::makeSlot() {
  auto* button = new ToolSlotButton(grid_);
  button->setCheckable(true);
  if (holdDelay_ >= 0) button->setHoldDelay(holdDelay_);
  return button;
}

// Null for an index outside the buttons of the last full rebuild, which need not match the
// document of this moment.
ToolSlotButton* EditToolbar::toolButton(int index) const {
  if (index < 0 || index >= int(order_.size())) return nullptr;
  return order_[size_t(index)];
}

// Returns a copy of the tool as it was last drawn. The button handlers go through here when they
// fire, and an index outside the list gives them nothing to act on.
std::optional<Tool> EditToolbar::toolAt(int index) const {
  if (index < 0 || index >= int(shown_.size())) return std::nullopt;
  return shown_[size_t(index)];
}

// Tools are matched by id, so one that was edited after it was selected still counts as held. A
// tool without an id is never reported as held.
bool EditToolbar::holdsTool(const Tool& tool) const {
  const auto& selection = sources_.tools.state().selection;
  if (!selection || !tool.id()) return false;
  for (const SelectionItem& item : selection->selected())
    if (const auto* held = std::get_if<Tool>(&item); held && held->id() == tool.id()) return true;
  return false;
}

QString EditToolbar::labelOf(const Tool& tool) const {
  // The user's own name when it is not blank, shown untrimmed.
  return toolDisplayName(tool, this);
}

// Brings every button in line with the present state. Buttons are reused by tool id rather than
// made anew, so one that is being pressed or dragged survives a change of the document that
// arrives meanwhile.
void EditToolbar::rebuild() {
  if (sources_.settings) {
    const QuilletSettings& s = sources_.settings->state();
    metricsSize_ = s.toolbarSize();
    // At least one row, whatever the settings say: placeCell() divides by this number.
    rows_ = std::max<int>(1, int(s.toolbarRows()));
    position_ = s.toolbarPosition();
    input_ = s.inputConfiguration();
  }
  metrics_ = toolbarMetrics(metricsSize_, rows_);
  const ToolRuntimeState& runtime = sources_.tools.state();
  // Taken before anything is drawn and also when the bar turns out empty, so that the tool
  // subscription compares with the state this pass has read.
  toolsSeen_ = std::make_unique<ToolsSnapshot>(ToolsSnapshot::of(runtime));

  const auto editing = asEditing(sources_.bloc.state());
  placeholder_ = !editing;
  const bool empty = placeholder_ || !sources_.host.editable();
  content_->setVisible(!empty);
  const bool horizontal = direction() == Qt::Horizontal;
  // The thickness is fixed across the bar only. Along it the limits are reset each time, as the
  // bar may have been laid the other way before and would otherwise keep that fixed size.
  if (horizontal) {
    setFixedHeight(metrics_.thickness + 4);
    setMinimumWidth(0);
    setMaximumWidth(QWIDGETSIZE_MAX);
  } else {
    setFixedWidth(metrics_.thickness + 4);
    setMinimumHeight(0);
    setMaximumHeight(QWIDGETSIZE_MAX);
  }
  // Nothing is cleared for an empty bar: the buttons stay in slots_ behind the hidden content and
  // are matched again when the document can be edited once more.
  if (empty) return;

  // The positions that a shortcut points to; their buttons are outlined. Without settings the set
  // stays empty and no button gets an outline.
  std::set<std::int64_t> bound;
  if (sources_.settings)
    for (const InputMapping& mapping : input_.getShortcuts())
      if (const auto slot = mapping.getToolPositionIndex()) bound.insert(*slot);

  const std::vector<Tool>& tools = editing->info().tools().vec();
  QHash<QString, ToolSlotButton*> kept;
  std::vector<ToolSlotButton*> order;
  order.reserve(tools.size());
  for (int i = 0; i < int(tools.size()); ++i) {
    const Tool& tool = tools[size_t(i)];
    // A tool without an id is known by its position, such as "#2" for the third one. Its button
    // then belongs to the place and shows whichever tool stands there after a move.
    QString key = tool.id() ? *tool.id() : QStringLiteral("#%1").arg(i);
    // Two tools with one id keep a button each.
    if (kept.contains(key)) key += QStringLiteral("#%1").arg(i);
    // Taking the button out of slots_ leaves behind those that no tool has claimed. If the tools
    // A, B, C become A, C, then A and C are taken and B is what remains for the removal below.
    ToolSlotButton* button = slots_.take(key);
    if (!button) {
      button = makeSlot();
      // Connected once, when the button is made. The handlers capture the button and ask for its
      // slot index when they fire, because a reused button can stand at another index by then; a
      // captured index would act on the wrong tool.
      connect(button, &ToolSlotButton::tapped, this,
              [this, button](Qt::KeyboardModifiers modifiers) { tapTool(button, modifiers); });
      connect(button, &ToolSlotButton::secondaryTapped, this, [this, button] {
        if (auto tool = toolAt(button->slotIndex())) sources_.tools.changeSelection(*tool, true);
      });
      connect(button, &ToolSlotButton::longPressed, this, [this, button] {
        if (auto tool = toolAt(button->slotIndex())) sources_.tools.insertSelection(*tool);
      });
      connect(button, &ToolSlotButton::doubleTapped, this, [this, button] {
        // A double tap adds the tool to the selection only on a button that can be dragged, which
        // updateSlot() allows for the current tool and for selected ones.
        if (!button->draggable()) return;
        if (auto tool = toolAt(button->slotIndex())) sources_.tools.insertSelection(*tool);
      });
      connect(button, &ToolSlotButton::dropped, this, [this, button](QPoint global) { dropTool(button, global); });
    }
    kept.insert(key, button);
    order.push_back(button);
    const bool current = runtime.index == i;
    const auto toggled = runtime.toggleableHandlers.find(i);
    updateSlot(button, tool, i, current, toggled != runtime.toggleableHandlers.end() && toggled->second,
               holdsTool(tool), bound.count(i) > 0);
  }
  for (auto* gone : std::as_const(slots_)) {
    // The remembered place goes with the button. A later widget could be given the same address
    // and would then be taken for one that is already in the grid.
    placed_.remove(gone);
    // Out of the grid now; deleted later, as it may be the one whose drop is being handled.
    gridLayout_->removeWidget(gone);
    gone->hide();
    gone->deleteLater();
  }
  // The maps and lists are replaced together and before the cells are placed, so that slot index,
  // button and tool agree again from here on.
  slots_ = std::move(kept);
  order_ = std::move(order);
  shown_ = tools;
  for (int i = 0; i < int(order_.size()); ++i) placeCell(order_[size_t(i)], i);
  // The add button takes the cell after the last tool and therefore moves whenever the number of
  // tools changes. cellAt() reports it under this same index.
  placeCell(add_, int(order_.size()));
  const int addSize = int(metrics_.addIcon) + 8;
  add_->setFixedSize(addSize, addSize);
  const QColor tint = palette().color(QPalette::WindowText);
  setToolbarIconOnce(add_, icons_.glyph(iconGlyph("toolbar.add"), QStringLiteral("+"), tint, int(metrics_.addIcon)),
                     int(metrics_.addIcon));

  std::optional<Tool> temporary;
  if (runtime.temporaryHandler) temporary = runtime.temporaryHandler->tool();
  updateTemporary(temporary, temporary && holdsTool(*temporary));
  updateTrailing();
}

// Runs for each tool at each rebuild, so the setters compare before they set: an unchanged button
// is neither repainted nor laid out again.
void EditToolbar::updateSlot(ToolSlotButton* button, const Tool& tool, int index, bool current, bool toggled,
                             bool highlighted, bool outlined) {
  button->setSlotIndex(index);
  const QString label = labelOf(tool);
  // Tool names come with documents and from peers: shown as text, never markup.
  if (const QString tip = plainToolTip(label); button->toolTip() != tip) button->setToolTip(tip);
  if (button->accessibleName() != label) button->setAccessibleName(label);
  const QColor tint = palette().color(QPalette::WindowText);
  const QIcon icon = icons_.icon(tool, tint, int(metrics_.toolIcon));
  if (button->icon().cacheKey() != icon.cacheKey()) button->setIcon(icon);
  const QSize iconSize(int(metrics_.toolIcon), int(metrics_.toolIcon));
  if (button->iconSize() != iconSize) button->setIconSize(iconSize);
  if (button->size() != QSize(metrics_.button, metrics_.button)) button->setFixedSize(metrics_.button, metrics_.button);
  const bool selected = current || toggled;
  if (button->isChecked() != selected) button->setChecked(selected);
  // Only the current tool or a selected one can be dragged, so a first press on another tool just
  // chooses it.
  button->setDraggable(current || highlighted);
  setStyleProperty(button, "current", current);
  setStyleProperty(button, "highlighted", highlighted);
  setStyleProperty(button, "outlined", outlined);
  setStyleProperty(button, "expanded", current || isActionTool(tool));
  // Stays empty for a tool that is neither an action nor current, which clears the indicator left
  // from an earlier state of the button.
  QString indicator;
  if (isActionTool(tool))
    indicator = QStringLiteral("action");
  else if (current)
    indicator = caretName(caretDirection(options_.compact, position_));
  setStyleProperty(button, "indicator", indicator);
}

void EditToolbar::updateTemporary(const std::optional<Tool>& tool, bool highlighted) {
  // Stored even when it is empty, since the button's handlers rely on it to know that there is
  // nothing to act on.
  temporaryTool_ = tool;
  temporary_->setVisible(tool.has_value());
  divider_->setVisible(tool.has_value());
  if (!tool) return;
  const QString name = tool->name().trimmed();
  const QColor tint = palette().color(QPalette::WindowText);
  // A named temporary tool shows a generic icon: its name says what it is.
  const QIcon icon = name.isEmpty()
                         ? icons_.icon(*tool, tint, int(metrics_.toolIcon))
                         : icons_.glyph(iconGlyph("unknown"), QStringLiteral("?"), tint, int(metrics_.toolIcon));
  temporary_->setIcon(icon);
  temporary_->setToolTip(plainToolTip(name.isEmpty() ? labelOf(*tool) : name));
  temporary_->setProperty("placeholderIcon", !name.isEmpty());
  temporary_->setIconSize(QSize(int(metrics_.toolIcon), int(metrics_.toolIcon)));
  temporary_->setFixedSize(metrics_.button, metrics_.button);
  // The temporary tool is in use for as long as it is shown, so it is drawn checked, also after a
  // click has flipped the button.
  temporary_->setChecked(true);
  setStyleProperty(temporary_, "highlighted", highlighted);
}

void EditToolbar::updateTrailing() {
  const auto& selection = sources_.tools.state().selection;
  const bool documentShown =
      selection && selection->contains(SelectionItem(DocumentSelectionItem{sources_.host.editorIdentity()}));
  document_->setChecked(documentShown);
  const QColor tint = palette().color(QPalette::WindowText);
  const int iconSize = int(metrics_.toolIcon);
  setToolbarIconOnce(document_, icons_.glyph(iconGlyph("toolbar.document"), QStringLiteral("D"), tint, iconSize),
                     iconSize);
  if (lock_)
    setToolbarIconOnce(lock_, icons_.glyph(iconGlyph("toolbar.lock"), QStringLiteral("L"), tint, iconSize), iconSize);
  const bool menu = sources_.host.fullScreen();
  // The menu button exists only in full screen and is made on entering it, not at every rebuild.
  // If the host returns none, mainMenu_ stays null and the next rebuild asks again.
  if (menu && !mainMenu_) {
    mainMenu_ = sources_.host.createMainMenu(trailing_, options_.floating);
    if (mainMenu_) trailingLayout_->addWidget(mainMenu_);
  } else if (!menu && mainMenu_) {
    // Deleting the widget also takes it out of the layout; the pointer is cleared so that the next
    // full screen makes a new one.
    delete mainMenu_;
    mainMenu_ = nullptr;
  }
}

void EditToolbar::placeCell(QWidget* cell, int index) {
  // The grid fills its lines across the bar before it advances along it.
  const int across = index % rows_;
  // With two rows, index 5 gives across 1 and along 2: row 1, column 2 in a horizontal bar, and
  // row 2, column 1 in a vertical one.
  const int along = index / rows_;
  const int row = direction() == Qt::Horizontal ? across : along;
  const int column = direction() == Qt::Horizontal ? along : across;
  // Row and column in one number, for the comparison with the last place: row 1, column 2 is
  // 100002. Different places give different keys as long as there are fewer than 100000 columns.
  const int key = row * 100000 + column;
  auto found = placed_.constFind(cell);
  // A cell that keeps its place is not touched, which spares the grid a new layout at each
  // document change.
  if (found != placed_.constEnd() && *found == key) return;
  gridLayout_->removeWidget(cell);
  gridLayout_->addWidget(cell, row, column, Qt::AlignCenter);
  placed_.insert(cell, key);
}

// Gives the index of the tool at a point of the screen, the number of tools for the add button,
// and -1 for a point outside the cells.
int EditToolbar::cellAt(QPoint global) const {
  const QPoint local = grid_->mapFromGlobal(global);
  const int count = int(order_.size());
  for (int i = 0; i <= count; ++i) {
    QLayoutItem* item = nullptr;
    QWidget* cell = i < count ? static_cast<QWidget*>(order_[size_t(i)]) : static_cast<QWidget*>(add_);
    const int at = gridLayout_->indexOf(cell);
    if (at >= 0) item = gridLayout_->itemAt(at);
    // The whole grid cell counts, not only the button drawn in it.
    const QRect area = item ? item->geometry() : cell->geometry();
    // Each cell is widened by 2 pixels, so a drop just beside it still counts. Neighbouring areas
    // overlap because of that, and the lower index wins there.
    if (area.adjusted(-2, -2, 2, 2).contains(local)) return i;
  }
  return -1;
}

void EditToolbar::tapTool(ToolSlotButton* button, Qt::KeyboardModifiers modifiers) {
  // The index is read once at the start, as the calls below can lead to a rebuild that gives the
  // button another one.
  const int index = button->slotIndex();
  const auto tool = toolAt(index);
  if (!tool) return;
  const ToolRuntimeState& runtime = sources_.tools.state();
  if (modifiers & Qt::ControlModifier) {
    sources_.tools.insertSelection(*tool);
  } else if (runtime.index == index && !runtime.temporaryHandler) {
    sources_.tools.changeSelection(*tool, true);
  } else {
    // The selection is emptied before the tool changes, so items chosen under the previous tool do
    // not stay selected under the new one.
    sources_.tools.resetSelection();
    sources_.host.changeTool(index);
  }
  // A checkable button toggles itself on click; the runtime's state decides.
  rebuild();
}

void EditToolbar::dropTool(ToolSlotButton* button, QPoint global) {
  const int from = button->slotIndex();
  const int to = cellAt(global);
  // Released outside the cells: the drag is given up and the order stays.
  if (to < 0) return;
  // This also proves that from lies within shown_, which the erase below depends on.
  const auto tool = toolAt(from);
  if (!tool) return;
  if (to == from) {
    sources_.tools.insertSelection(*tool);
    return;
  }
  const int count = int(shown_.size());
  if (!tool->id()) {
    // Tools of a document that never stored ids: the whole bar is written
    // back in its new order, and the bloc gives each tool an id on the way.
    std::vector<Tool> tools = shown_;
    // Erasing first and then inserting at the target puts the tool in the cell it was dropped on:
    // with A, B, C, D, moving A to 2 gives B, C, A, D, and moving D to 1 gives A, D, B, C. Dropped
    // on the add button it is not inserted again, and the list is written back without it.
    tools.erase(tools.begin() + from);
    if (to < count) tools.insert(tools.begin() + to, *tool);
    if (to <= count) sources_.bloc.add(ToolsReplaced({.tools = List<Tool>(std::move(tools))}));
    return;
  }
  if (to < count)
    sources_.bloc.add(ToolReordered({.id = *tool->id(), .newIndex = from < to ? to + 1 : to}));
  else if (to == count) {
    // Built by push_back: gcc 12 misreads the initializer-list form here as
    // freeing a pointer into the list (-Wfree-nonheap-object).
    std::vector<QString> ids;
    ids.push_back(*tool->id());
    sources_.bloc.add(ToolsRemoved({.tools = List<QString>(std::move(ids))}));
  }
}

// Makes the button and its menu at the first call; each later call only updates the check marks.
// It runs from the constructor and at every change of the view.
void EditToolbar::buildLockMenu() {
  if (!sources_.view) return;
  const AppLocalizations& l = AppLocalizations::of(this);
  if (!lock_) {
    lock_ = new QToolButton(trailing_);
    lock_->setObjectName(QStringLiteral("lockButton"));
    lock_->setToolTip(l.lock());
    lock_->setText(QStringLiteral("L"));
    lock_->setAutoRaise(true);
    lock_->setPopupMode(QToolButton::InstantPopup);
    lockMenu_ = new QMenu(lock_);
    lock_->setMenu(lockMenu_);
    trailingLayout_->addWidget(lock_);
    using Flag = const bool& (PersistentLockState::*)() const;
    using With = PersistentLockState (PersistentLockState::*)(bool) const;
    // Each entry pairs the getter of a lock with the function that returns a copy of the locks
    // with this one changed, so one handler serves them all. A new lock needs one more line here.
    const struct {
      QString label;
      Flag flag;
      With with;
    } entries[] = {
        {l.collection(), &PersistentLockState::lockCollection, &PersistentLockState::withLockCollection},
        {l.layer(), &PersistentLockState::lockLayer, &PersistentLockState::withLockLayer},
        {l.zoom(), &PersistentLockState::lockZoom, &PersistentLockState::withLockZoom},
        {l.rotation(), &PersistentLockState::lockRotation, &PersistentLockState::withLockRotation},
        {l.horizontal(), &PersistentLockState::lockHorizontal, &PersistentLockState::withLockHorizontal},
        {l.vertical(), &PersistentLockState::lockVertical, &PersistentLockState::withLockVertical},
    };
    for (const auto& entry : entries) {
      QAction* action = lockMenu_->addAction(entry.label);
      action->setCheckable(true);
      // triggered comes from the user's choice and not from setChecked(), so updating the marks
      // below does not switch a lock.
      connect(action, &QAction::triggered, this, [this, flag = entry.flag, with = entry.with] {
        const PersistentLockState& locks = sources_.view->state().locks;
        // The new value is derived from the view's state, not from the check mark: if zoom is
        // unlocked there, choosing it passes true, and the other locks are carried over as they
        // are.
        sources_.view->updateLocks((locks.*with)(!(locks.*flag)()));
      });
      lockFlags_.push_back({action, entry.flag});
    }
  }
  const PersistentLockState& locks = sources_.view->state().locks;
  // The marks are set from the state each time, so they also follow locks that were changed
  // elsewhere.
  for (const auto& [action, flag] : lockFlags_) action->setChecked((locks.*flag)());
}

}  // namespace quillet
