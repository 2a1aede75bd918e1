/*
 * Keeps the canvas and the widgets over it where the layout rule puts them. Holder changes, the
 * on-screen keyboard and resizes all end in refresh(), which takes a snapshot of the inputs, asks
 * editorBodyLayout for a result and calls apply() only when that result differs from the last.
 * apply() throws away the layout tree and builds a new one around widgets that live on; the tool
 * bar and option bar are remade only when an argument of their factory changed. Canvas and
 * selection listener stay outside the layouts: their geometry is set by hand and they are kept at
 * the bottom of the stack.
 */
#include <application/views/editor/editor_body.h>

#include <application/bloc/document_bloc.h>
#include <application/cubits/editor_input.h>
#include <application/cubits/editor_tool.h>
#include <application/cubits/editor_view.h>
#include <application/cubits/saving/document_save_cubit.h>
#include <application/cubits/settings/settings_cubit.h>
#include <application/i18n/app_localizations.h>
#include <application/views/chrome/edit_toolbar.h>
#include <application/views/navigator/navigator_view.h>
#include <material_vireo/window/window_cubit.h>

#include <algorithm>

#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QInputMethod>
#include <QToolButton>
#include <QVBoxLayout>

namespace quillet {

namespace {

// Serves both as layout spacing and in width arithmetic: fitZoomPanel() subtracts the same gap
// that zoomRow() puts between the panel and the pen toggle.
constexpr int kGap = 8;

// Over the canvas: while an unpinned selection is shown it takes every
// pointer event, so a tap beside the selection only ends it; otherwise it
// lets every event through to the canvas.
class SelectionListener : public QWidget {
 public:
  // Touch events reach a widget only with WA_AcceptTouchEvents set. The listener starts inactive,
  // so the canvas gets its input until a layout asks for swallowing.
  SelectionListener(ToolCubit* tools, QWidget* parent) : QWidget(parent), tools_(tools) {
    setObjectName(QStringLiteral("selectionListener"));
    setAttribute(Qt::WA_AcceptTouchEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setActive(false);
  }
  // Both halves are needed: the attribute makes Qt deliver mouse events as if this widget were not
  // there, and the flag keeps event() from consuming whatever still arrives.
  void setActive(bool active) {
    active_ = active;
    setAttribute(Qt::WA_TransparentForMouseEvents, !active);
  }

 protected:
  bool event(QEvent* event) override {
    if (!active_) return QWidget::event(event);
    // Presses and moves are accepted so that they don't travel on to the parent, and an accepted
    // TouchBegin is what makes Qt send the rest of that touch here. Only a release ends the
    // selection, so a cancelled touch leaves it alone.
    switch (event->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick:
      case QEvent::MouseMove:
      case QEvent::Wheel:
      case QEvent::TabletPress:
      case QEvent::TabletMove:
      case QEvent::TouchBegin:
      case QEvent::TouchUpdate:
      case QEvent::TouchCancel: event->accept(); return true;
      case QEvent::MouseButtonRelease:
      case QEvent::TabletRelease:
      case QEvent::TouchEnd:
        event->accept();
        if (tools_) tools_->resetSelection();
        return true;
      default: return QWidget::event(event);
    }
  }

 private:
  ToolCubit* tools_;
  bool active_ = false;
};

// The place of the selection's property card in its corner, as large as the
// card wants (500 wide, up to 500 high). It stays while the card slides out
// after the selection ended, and goes once the card is gone.
class PropertyCardSlot : public QWidget {
 public:
  explicit PropertyCardSlot(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("propertyCard"));
    // Maximum makes the height hint an upper bound: the slot may shrink in a low window but never
    // grows past what its content asks for.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
  }
  void setContent(QWidget* content) {
    content_ = content;
    content->setParent(this);
    layout()->addWidget(content);
    // The content hides itself when its slide is over; watching it is how the slot learns that it
    // may go too.
    content->installEventFilter(this);
  }
  // Wanted while there is a selection; allowed while the interface shows.
  void place(bool wanted, bool allowed) {
    wanted_ = wanted;
    allowed_ = allowed;
    follow();
  }
  // The height is held between 60 and 500 and a missing width becomes 500: a content hint of 320
  // by 40 gives 320 by 60, and one of 320 by 900 gives 320 by 500.
  QSize sizeHint() const override {
    if (!content_) return {500, 120};
    const QSize wanted = content_->sizeHint();
    return {wanted.width() > 0 ? wanted.width() : 500, std::clamp(wanted.height(), 60, 500)};
  }
  // Without this the layout's minimum, taken from the content, would apply and keep the card from
  // shrinking with a small body.
  QSize minimumSizeHint() const override { return {0, 0}; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // The ToParent variants are also sent while the slot itself is hidden. Plain Show and Hide
    // would not arrive then, and the content could not bring its slot back.
    if (watched == content_ && (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent))
      follow();
    return QWidget::eventFilter(watched, event);
  }

 private:
  void follow() {
    // isHidden() reads the content's own flag. isVisible() would be false whenever the slot is
    // hidden, so the test would depend on its own outcome. After a selection ends, wanted_ is
    // false but the slot stays until the content hides; when allowed_ turns false it goes at once.
    const bool sliding = content_ && !content_->isHidden();
    setVisible(allowed_ && (wanted_ || sliding));
  }

  QPointer<QWidget> content_;
  bool wanted_ = false;
  bool allowed_ = true;
};

// Alignments by the window's edges, whatever the text direction.
Qt::Alignment sideOf(bool left) { return (left ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignAbsolute; }
Qt::Alignment cornerOf(ZoomPosition position) {
  return sideOf(onLeft(position)) | (onTop(position) ? Qt::AlignTop : Qt::AlignBottom);
}

// The box has no parent yet; the caller must add it to a layout, which then owns it.
QBoxLayout* padded(int margin, QBoxLayout::Direction direction) {
  auto* box = new QBoxLayout(direction);
  box->setContentsMargins(margin, margin, margin, margin);
  box->setSpacing(0);
  return box;
}

}  // namespace

// Takes over the page's widgets, makes the body's own ones, then subscribes, and lays out last,
// when everything apply() touches exists.
EditorBody::EditorBody(Sources sources, Parts parts, QWidget* parent)
    : QWidget(parent), sources_(sources), parts_(std::move(parts)) {
  setObjectName(QStringLiteral("editorBody"));
  // The parts over the canvas never hold the window wider than it is: a
  // window that narrows must be able to reach the compact layout.
  setMinimumSize(1, 1);
  canvas_ = parts_.canvas;
  if (canvas_) canvas_->setParent(this);
  listener_ = new SelectionListener(sources_.tools, this);
  zoom_ = parts_.zoom;
  if (zoom_) zoom_->setParent(this);
  penOnly_ = parts_.penOnly;
  if (penOnly_) {
    penOnly_->setParent(this);
    // The zoom panel gets what the toggle leaves of the corner's width.
    penOnly_->installEventFilter(this);
  }
  auto* card = new PropertyCardSlot(this);
  if (parts_.propertyView) card->setContent(parts_.propertyView(card));
  property_ = card;
  property_->hide();
  // Read once, since the navigator gets the value at construction; inputs() reads the embedding
  // afresh for the layout rule.
  const bool embedded = sources_.save.state().embedding().has_value();
  navigator_ = new NavigatorView(sources_.view, embedded, parts_.navigatorContent, this);
  navigator_->hide();
  exit_ = new QToolButton(this);
  exit_->setObjectName(QStringLiteral("exitHideUi"));
  exit_->setText(QStringLiteral("\u2715"));
  exit_->setToolTip(AppLocalizations::of(parent ? static_cast<QObject*>(parent) : this).exit());
  exit_->setAccessibleName(exit_->toolTip());
  exit_->hide();
  // With an input holder the click changes the shared state, and its subscription brings the
  // change back here. Without one the body's own state is changed, which refreshes directly.
  connect(exit_, &QToolButton::clicked, this, [this] {
    if (sources_.input) {
      sources_.input->exitHideUI();
    } else {
      setHideUi(HideState::visible);
    }
  });

  // Takes and ignores whatever state a holder sends, as inputs() reads them all again. Frequent
  // document changes therefore cost a snapshot and a comparison, not a new layout.
  auto follow = [this](auto&&...) { refresh(); };
  subscriptions_.push_back(sources_.bloc.subscribe(follow));
  subscriptions_.push_back(sources_.save.holder().subscribe(follow));
  subscriptions_.push_back(sources_.view.subscribe(follow));
  if (sources_.settings) subscriptions_.push_back(sources_.settings->subscribe(follow));
  if (sources_.window) subscriptions_.push_back(sources_.window->subscribe(follow));
  if (sources_.input) subscriptions_.push_back(sources_.input->subscribe(follow));
  if (sources_.tools) subscriptions_.push_back(sources_.tools->subscribe(follow));
  // These connections have the body as context object, so Qt drops them with it; they need no
  // entry in subscriptions_.
  if (QInputMethod* keyboard = QGuiApplication::inputMethod()) {
    connect(keyboard, &QInputMethod::keyboardRectangleChanged, this, [this] { refresh(); });
    connect(keyboard, &QInputMethod::visibleChanged, this, [this] { refresh(); });
  }
  refresh();
}

// Subscriptions go first, so that no holder can call refresh() on a body being torn down. The tool
// bar is released by hand because in the app bar it is no longer a child of this widget and would
// outlive it.
EditorBody::~EditorBody() {
  subscriptions_.clear();
  releaseToolbar();
}

EditToolbar* EditorBody::toolbar() const { return toolbar_.data(); }

// Takes one snapshot of everything the layout rule depends on. A holder that is absent or found
// closed is not asked, and its fields keep the defaults of EditorBodyInputs.
EditorBodyInputs EditorBody::inputs() const {
  EditorBodyInputs in;
  in.available = QSizeF(size());
  if (const QInputMethod* keyboard = QGuiApplication::inputMethod(); keyboard && keyboard->isVisible())
    in.bottomInset = keyboard->keyboardRectangle().height();
  // The window's width, unlike the body's own size above, decides whether the bars float.
  in.viewWidth = window() ? window()->width() : width();
  in.loaded = !sources_.bloc.isClosed() && asEditing(sources_.bloc.state()) != nullptr;
  in.presenting = !sources_.bloc.isClosed() && asPresenting(sources_.bloc.state()) != nullptr;
  // An open input holder wins; ownHideUi_ counts only when there is none or it has closed.
  in.hideUi = sources_.input && !sources_.input->isClosed() ? sources_.input->state().hideUi() : ownHideUi_;
  if (!sources_.save.isClosed()) {
    in.embedded = sources_.save.state().embedding().has_value();
    in.embeddedFullScreen = sources_.save.state().fullScreen();
  }
  in.windowFullScreen = sources_.window && sources_.window->state().fullScreen;
  if (!sources_.view.isClosed()) in.navigatorEnabled = sources_.view.state().navigatorEnabled;
  if (sources_.tools && !sources_.tools->isClosed()) {
    in.selection = sources_.tools->state().selection.has_value();
    in.pinned = sources_.tools->state().pinned;
  }
  if (sources_.settings) {
    const QuilletSettings& s = sources_.settings->state();
    in.toolbarPosition = s.toolbarPosition();
    in.toolbarRows = s.toolbarRows();
    in.navigationRail = s.navigationRail();
    in.navigatorPosition = s.navigatorPosition();
    in.optionsPanelPosition = s.optionsPanelPosition();
    in.zoomPosition = s.zoomPosition();
    in.propertyPosition = s.propertyPosition();
    in.cameraControlsVisibility = s.cameraControlsVisibility();
    in.zoomPanelControls = s.zoomPanelControls();
    in.floatingEditor = s.hasFlag(QStringLiteral("floatingEditor"));
  }
  return in;
}

void EditorBody::setHideUi(HideState hideUi) {
  ownHideUi_ = hideUi;
  refresh();
}

// Filters twice: equal inputs end at once, and different inputs with an equal layout only refit
// the zoom panel. inputs_ is stored before either step, because apply() and fitZoomPanel() read
// it. The first call always builds, as built_ is still false.
void EditorBody::refresh() {
  const EditorBodyInputs in = inputs();
  if (built_ && in == inputs_) return;
  inputs_ = in;
  const EditorBodyLayout next = editorBodyLayout(in);
  if (built_ && next == layout_) {
    // Forms of the zoom panel with the same width may still fill differently.
    fitZoomPanel();
    return;
  }
  apply(next);
}

// Safe to call when there is no bar. It is taken out of the app bar's layout before it is deleted,
// and the QPointer then turns null by itself, which makeToolbar() relies on.
void EditorBody::releaseToolbar() {
  if (!toolbar_) return;
  if (toolbarInAppBar_ && parts_.appBarSlot) parts_.appBarSlot->removeWidget(toolbar_);
  toolbarInAppBar_ = false;
  delete toolbar_.data();
}

// Keeps, drops or remakes the bar. Moving it from the top to the bottom edge keeps it, as the axis
// stays horizontal; moving it to the left, or narrowing a floating window from 1300 to 1100,
// remakes it.
void EditorBody::makeToolbar(const EditorBodyLayout& l) {
  const bool wanted = l.toolbar != EditorToolbarPlace::hidden && parts_.toolbar;
  // Its compact, axis and floating inputs are fixed when it is made.
  if (toolbar_ &&
      (!wanted || toolbarCompact_ != l.compact || toolbarAxis_ != l.toolbarAxis || toolbarFloating_ != l.floating)) {
    releaseToolbar();
  }
  if (!wanted || toolbar_) return;
  toolbarCompact_ = l.compact;
  toolbarAxis_ = l.toolbarAxis;
  toolbarFloating_ = l.floating;
  toolbar_ = parts_.toolbar(l.compact, l.toolbarAxis, l.floating, this);
}

// Unlike the tool bar, the option bar is kept while it has no place; apply() just hides it. Its
// pointer is a plain one, so it must be cleared after the delete.
void EditorBody::makeOptionBar(const EditorBodyLayout& l) {
  if (!parts_.optionBar) return;
  if (optionBar_ && optionBarFloating_ != l.floating) {
    delete optionBar_;
    optionBar_ = nullptr;
  }
  if (optionBar_) return;
  optionBarFloating_ = l.floating;
  optionBar_ = parts_.optionBar(l.floating, this);
}

// Wraps the bar for the edge it sits on: a column for left and right, a row otherwise. With no bar
// the box is returned empty, so callers can add it without a check.
QLayout* EditorBody::toolbarElement(const EditorBodyLayout& l) {
  const bool vertical = l.toolbar == EditorToolbarPlace::left || l.toolbar == EditorToolbarPlace::right;
  QBoxLayout* box = padded(l.floating ? kGap : 0, vertical ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
  if (!toolbar_) return box;
  if (l.combinedBar) {
    box->addWidget(toolbar_, 1, Qt::AlignCenter);
  } else if (l.floating) {
    // A floating bar is a card at its content's length, centred on its edge.
    box->addWidget(toolbar_, 1, vertical ? Qt::AlignVCenter : Qt::AlignHCenter);
  } else {
    // A docked bar spans its edge.
    box->addWidget(toolbar_, 1);
  }
  return box;
}

// Puts the zoom panel on the window's outer side and the pen toggle toward the middle: panel then
// toggle on the left, toggle then panel on the right.
QLayout* EditorBody::zoomRow(const EditorBodyLayout& l) {
  auto* row = new QBoxLayout(isRightToLeft() ? QBoxLayout::RightToLeft : QBoxLayout::LeftToRight);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(kGap);
  const Qt::Alignment side = sideOf(l.zoomOnLeft);
  const bool zoom = zoom_ && l.zoomView;
  if (zoom && l.zoomOnLeft) row->addWidget(zoom_, 0, side | Qt::AlignVCenter);
  if (penOnly_) row->addWidget(penOnly_, 0, Qt::AlignVCenter);
  if (zoom && !l.zoomOnLeft) row->addWidget(zoom_, 0, side | Qt::AlignVCenter);
  // Aligns the row as an item of its parent layout, so it keeps its own width at that side instead
  // of being stretched across the box.
  row->setAlignment(side);
  return row;
}

QLayout* EditorBody::combinedBar(const EditorBodyLayout& l) {
  auto* bar = new QBoxLayout(isRightToLeft() ? QBoxLayout::RightToLeft : QBoxLayout::LeftToRight);
  const int side = l.floating ? 0 : kGap;
  bar->setContentsMargins(side, 0, side, 0);
  bar->setSpacing(kGap);
  auto* zoomBox = new QVBoxLayout;
  zoomBox->setContentsMargins(0, 0, 0, 0);
  // A spacer without height holds the box at the panel's full width, so the tool bar beside it
  // doesn't shift when the zoom panel is hidden or narrower.
  zoomBox->addSpacerItem(new QSpacerItem(l.panelWidth, 0, QSizePolicy::Fixed, QSizePolicy::Fixed));
  zoomBox->addLayout(zoomRow(l));
  if (l.zoomOnLeft) bar->addLayout(zoomBox);
  bar->addLayout(toolbarElement(l), 1);
  if (!l.zoomOnLeft) bar->addLayout(zoomBox);
  return bar;
}

// Zoom corner and property card share the grid's single cell and are placed by alignment alone.
// They can overlap, but neither pushes the other aside.
QLayout* EditorBody::canvasArea(const EditorBodyLayout& l) {
  auto* area = new QGridLayout;
  area->setContentsMargins(0, 0, 0, 0);
  area->setRowStretch(0, 1);
  area->setColumnStretch(0, 1);
  // The zoom corner: a box of the panel's width, its items on its outer side.
  auto* corner = new QVBoxLayout;
  const int pad = l.floating ? 0 : kGap;
  corner->setContentsMargins(pad, pad, pad, pad);
  corner->setSpacing(kGap);
  corner->addSpacerItem(new QSpacerItem(l.panelWidth, 0, QSizePolicy::Fixed, QSizePolicy::Fixed));
  if (l.zoomRowInCorner) corner->addLayout(zoomRow(l));
  // Added even when the zoom row sits in the combined bar, so the exit button stays in the zoom
  // corner; while hidden it takes no space.
  corner->addWidget(exit_, 0, sideOf(l.zoomOnLeft));
  area->addLayout(corner, 0, 0, cornerOf(l.zoomCorner));
  QBoxLayout* card = padded(l.floating ? kGap : 0, QBoxLayout::TopToBottom);
  card->addWidget(property_);
  area->addLayout(card, 0, 0, cornerOf(l.propertyCorner));
  return area;
}

// Order matters here. The bars are settled first, since the layouts below hold them. The old
// layout must be deleted before the new row is made, because a widget accepts only one; deleting
// it frees nested layouts but not the widgets.
void EditorBody::apply(const EditorBodyLayout& l) {
  ++rebuilds_;
  layout_ = l;
  built_ = true;
  makeToolbar(l);
  makeOptionBar(l);
  static_cast<SelectionListener*>(listener_)->setActive(l.swallowPointers);
  // A bar that was kept but leaves the app bar must become a child of the body again. Qt hides a
  // widget when its parent changes, hence the show() further down.
  if (toolbar_ && toolbarInAppBar_ && l.toolbar != EditorToolbarPlace::appBar) {
    parts_.appBarSlot->removeWidget(toolbar_);
    toolbar_->setParent(this);
    toolbarInAppBar_ = false;
  }

  // The layouts are made anew; the widgets stay and are placed again.
  delete layout();
  // Left and right are the window's, whatever the text direction: a
  // right-to-left widget mirrors a right-to-left row back.
  auto* row = new QBoxLayout(isRightToLeft() ? QBoxLayout::RightToLeft : QBoxLayout::LeftToRight, this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  auto addSidePanel = [&](EditorSidePanelPlace place) {
    // Called for both sides, at both ends of the row, and does nothing for the side that doesn't
    // hold the panel.
    if (l.sidePanel != place) return;
    const bool right = place == EditorSidePanelPlace::right;
    static_cast<NavigatorView*>(navigator_)->place(right, l.navigatorOpen);
    QBoxLayout* box = padded(0, QBoxLayout::TopToBottom);
    // Floating, it keeps a gap above, below and toward the canvas.
    if (l.floating) box->setContentsMargins(right ? kGap : 0, kGap, right ? 0 : kGap, kGap);
    box->addWidget(navigator_, 1);
    row->addLayout(box);
  };
  addSidePanel(EditorSidePanelPlace::left);
  if (l.toolbar == EditorToolbarPlace::left) row->addLayout(toolbarElement(l));
  auto* centre = new QVBoxLayout;
  centre->setContentsMargins(0, 0, 0, 0);
  centre->setSpacing(0);
  row->addLayout(centre, 1);
  // The column runs tool bar, option bar, canvas area, option bar, tool bar, so on a shared edge
  // the option bar is the one nearer the canvas.
  if (l.toolbar == EditorToolbarPlace::top) centre->addLayout(l.combinedBar ? combinedBar(l) : toolbarElement(l));
  if (optionBar_ && l.optionBar == EditorOptionBarPlace::top) centre->addWidget(optionBar_);
  centre->addLayout(canvasArea(l), 1);
  if (optionBar_ && l.optionBar == EditorOptionBarPlace::bottom) centre->addWidget(optionBar_);
  if (l.toolbar == EditorToolbarPlace::bottom) centre->addLayout(l.combinedBar ? combinedBar(l) : toolbarElement(l));
  if (l.toolbar == EditorToolbarPlace::right) row->addLayout(toolbarElement(l));
  addSidePanel(EditorSidePanelPlace::right);
  if (toolbar_ && l.toolbar == EditorToolbarPlace::appBar && parts_.appBarSlot && !toolbarInAppBar_) {
    parts_.appBarSlot->insertWidget(0, toolbar_);
    toolbarInAppBar_ = true;
  }
  // Over the canvas the bar keeps the window's colour; in the app bar the
  // bar's own colour shows through it.
  if (toolbar_) toolbar_->setAutoFillBackground(!toolbarInAppBar_);

  if (toolbar_) toolbar_->show();
  if (optionBar_) optionBar_->setVisible(l.optionBar != EditorOptionBarPlace::none);
  navigator_->setVisible(l.sidePanel != EditorSidePanelPlace::none);
  // Only passes on the two conditions; the slot decides itself, so that a card still sliding out
  // isn't cut off.
  static_cast<PropertyCardSlot*>(property_)->place(l.propertyCard, l.uiVisible);
  exit_->setVisible(l.exitButton);
  if (zoom_) zoom_->setVisible(l.zoomView && l.uiVisible && inputs_.loaded && !l.fullScreen);
  if (parts_.zoomMode) parts_.zoomMode(l.zoomRowInCorner && l.compact, l.floating);
  fitZoomPanel();
  // Everything else is stacked above these two, as it was added after them.
  listener_->setGeometry(rect());
  // lower() sends a widget to the very bottom, so the listener must go first and the canvas
  // second. Swapped, the canvas would cover the listener and take its events.
  listener_->lower();
  if (canvas_) {
    canvas_->setGeometry(rect());
    canvas_->lower();
  }
}

// Shares the reserved width between panel and toggle: with 440 reserved and a toggle 40 wide, the
// panel gets 440 - 40 - 8 = 392. The result never goes below zero, even for a toggle wider than
// the panel's form.
void EditorBody::fitZoomPanel() {
  if (!zoom_) return;
  const bool toggle = penOnly_ && !penOnly_->isHidden();
  const int remaining = std::max(0, layout_.panelWidth - (toggle ? penOnly_->sizeHint().width() + kGap : 0));
  // The slider and input forms fill the row; the button forms keep their width.
  const ZoomPanelControls controls = inputs_.zoomPanelControls;
  const bool fills = controls != ZoomPanelControls::buttons && controls != ZoomPanelControls::none_;
  zoom_->setMaximumWidth(remaining);
  zoom_->setMinimumWidth(fills ? remaining : 0);
}

void EditorBody::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // No layout manages these two, and refresh() often stops before apply(), so they must follow the
  // size here.
  if (canvas_) canvas_->setGeometry(rect());
  listener_->setGeometry(rect());
  refresh();
}

// By now the body may sit in another window than when it was made, so the watched window is looked
// up again.
void EditorBody::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  watchWindow();
  refresh();
}

void EditorBody::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // The text direction is no part of the inputs, so refresh() would see no change; the known
  // layout is applied again to turn the rows round.
  if (event->type() == QEvent::LayoutDirectionChange && built_) apply(layout_);
  if (event->type() == QEvent::ParentChange) watchWindow();
}

void EditorBody::watchWindow() {
  // Floating follows the window's width, not the body's.
  QWidget* top = window();
  // A body that is its own window needs no filter, as resizeEvent() already covers it.
  if (top == watchedWindow_ || top == this) return;
  if (watchedWindow_) watchedWindow_->removeEventFilter(this);
  watchedWindow_ = top;
  top->installEventFilter(this);
}

// Only observes: the events still go on to their own widgets. The pen toggle's coming or going
// changes the width left for the zoom panel without changing the layout.
bool EditorBody::eventFilter(QObject* watched, QEvent* event) {
  if (watched == watchedWindow_ && event->type() == QEvent::Resize) refresh();
  if (watched == penOnly_ && (event->type() == QEvent::Show || event->type() == QEvent::Hide)) fitZoomPanel();
  return QWidget::eventFilter(watched, event);
}

}  // namespace quillet
