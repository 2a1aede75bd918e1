/*
 * Shows the current selection of the tool cubit as a card that slides in, resizes with its content
 * and slides out. follow() compares the cubit's state with what is shown and queues one rebuild()
 * on the event loop; rebuild() makes a SelectionPanel, lays out header and body from it, carries
 * scroll position, open sections and focus over from the old content, then starts the size and
 * slide animations. hidden_ drives the slide, from 0 for fully shown to 1 for slid out. With no
 * selection the old content stays until the slide out ends, and slideEnded() then drops it.
 */
#include <application/views/property/property_view.h>

#include <application/api/open/help_links.h>
#include <application/cubits/editor_tool.h>
#include <application/handlers/handler_host.h>
#include <application/i18n/app_localizations.h>
#include <application/renderers/visualizer/icon_font.h>
#include <application/renderers/visualizer/tool_visualizer.h>
#include <application/selections/document_panel.h>
#include <application/selections/pack_item_save.h>
#include <application/selections/selection.h>
#include <application/selections/selection_controls.h>
#include <application/selections/tools/tool_selection.h>
#include <application/widgets/lists/editable_list_tile.h>
#include <async_state/async/detach.h>
#include <material_vireo/look/scaled_font.h>
#include <material_vireo/l10n/vireo_localizations.h>
#include <quillet_api/helpers/pack_items.h>

#include <QAbstractButton>
#include <QApplication>
#include <QEasingCurve>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVariantAnimation>
#include <QVBoxLayout>
#include <QWidgetAction>

#include <algorithm>
#include <cmath>
#include <map>
#include <typeindex>

namespace quillet {

namespace {

// Makes a flat button whose text is the glyph, set in the icon font, with the tooltip doubling as
// accessible name. The side is size + 18: 40 pixels for the default 22, 44 for the 26 of the icon
// choices.
QToolButton* iconButton(QWidget* parent, const QString& objectName, IconGlyph icon, bool filled,
                        const QString& tooltip, int size = 22) {
  auto* button = new QToolButton(parent);
  button->setObjectName(objectName);
  QFont font(iconFontFamily());
  font.setPixelSize(size);
  button->setFont(font);
  button->setText(icon.text(filled));
  button->setToolTip(tooltip);
  button->setAccessibleName(tooltip);
  button->setAutoRaise(true);
  // As wide as the glyph needs, so that the name keeps the room.
  button->setFixedSize(size + 18, size + 18);
  return button;
}

// The rows of one panel; it keeps the panel their callbacks reach alive
// for as long as the rows are.
class PanelContent : public QWidget {
 public:
  PanelContent(std::shared_ptr<SelectionPanel> panel, QWidget* parent) : QWidget(parent), panel_(std::move(panel)) {}
  ~PanelContent() override {
    // The rows go before the panel they call.
    qDeleteAll(findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
  }

 private:
  std::shared_ptr<SelectionPanel> panel_;
};

// The grip at the card's inner edge: it reports each horizontal step of a drag.
class ResizeHandle : public QWidget {
 public:
  ResizeHandle(std::function<void(int)> onDrag, QWidget* parent) : QWidget(parent), onDrag_(std::move(onDrag)) {
    setObjectName(QStringLiteral("propertyResize"));
    setCursor(Qt::SizeHorCursor);
    setFixedWidth(16);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(iconLabel(this, iconGlyph("property.resize"), false, 16));
  }

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    // Global, because the handle itself moves as the card changes its width.
    last_ = event->globalPosition().x();
    event->accept();
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    if (!last_) return QWidget::mouseMoveEvent(event);
    const double x = event->globalPosition().x();
    // Whole pixels are reported and the remainder is kept: last_ advances by the step sent, not to
    // the pointer. Pressed at 100.0, a move to 100.4 sends nothing, one to 100.8 sends 1 and sets
    // last_ to 101, and one to 102.3 sends 1 more.
    const int dx = int(std::lround(x - *last_));
    if (dx == 0) return;
    *last_ += dx;
    onDrag_(dx);
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    last_.reset();
    QWidget::mouseReleaseEvent(event);
  }

 private:
  std::function<void(int)> onDrag_;
  std::optional<double> last_;
};


// Where the keyboard was in the card's content: the focused control's path
// from the content (each step its class, name and place among its like),
// and the caret and typed text of a text field.
struct FocusSpot {
  // Outermost step first, so restoreFocus() can walk down from the content.
  QList<std::pair<QString, int>> path;
  int cursor = -1;
  int selectionStart = -1;
  int selectionLength = 0;
  std::optional<QString> typed;
};

// Gives class and object name, such as QLineEdit/ for a field without a name; widgets alike in
// both are told apart by their index.
QString keyOf(const QObject* object) {
  return QString::fromLatin1(object->metaObject()->className()) + u'/' + object->objectName();
}

std::optional<FocusSpot> focusSpot(QWidget* content) {
  QWidget* focused = QApplication::focusWidget();
  if (!content || !focused || !content->isAncestorOf(focused)) return std::nullopt;
  FocusSpot spot;
  // The ancestor check above makes sure that this climb ends at the content. The index counts the
  // earlier siblings with the same key: the third of three unnamed line edits under one parent
  // gets 2.
  for (QWidget* at = focused; at != content; at = at->parentWidget()) {
    int index = 0;
    for (const QObject* sibling : at->parentWidget()->children()) {
      if (sibling == at) break;
      if (sibling->isWidgetType() && keyOf(sibling) == keyOf(at)) ++index;
    }
    spot.path.prepend({keyOf(at), index});
  }
  if (auto* field = qobject_cast<QLineEdit*>(focused)) {
    spot.cursor = field->cursorPosition();
    spot.selectionStart = field->selectionStart();
    spot.selectionLength = int(field->selectedText().size());
    // Text the user typed and did not commit yet goes on in the new field.
    if (field->isModified()) spot.typed = field->text();
  }
  return spot;
}

// Walks the recorded path down the new content and gives up at the first step with no match,
// leaving the focus where it is.
void restoreFocus(QWidget* content, const FocusSpot& spot) {
  QWidget* at = content;
  for (const auto& [key, index] : spot.path) {
    QWidget* next = nullptr;
    int seen = 0;
    for (QObject* child : at->children()) {
      if (!child->isWidgetType() || keyOf(child) != key) continue;
      if (seen++ == index) {
        next = static_cast<QWidget*>(child);
        break;
      }
    }
    if (!next) return;
    at = next;
  }
  // A field in a closed section or a disabled one is passed over. Visibility is asked relative to
  // the content, so it does not matter whether the card itself is shown yet.
  if (!at->isEnabled() || !at->isVisibleTo(content)) return;
  at->setFocus(Qt::OtherFocusReason);
  auto* field = qobject_cast<QLineEdit*>(at);
  if (!field) return;
  // setText() clears the modified flag and moves the caret to the end, so the flag is set again
  // here and selection or caret come after it.
  if (spot.typed) {
    field->setText(*spot.typed);
    field->setModified(true);
  }
  // A selection wins over a bare caret. The caret is held within the new text: 12 becomes 5 when
  // the text has 5 characters.
  if (spot.selectionStart >= 0 && spot.selectionLength > 0)
    field->setSelection(spot.selectionStart, spot.selectionLength);
  else if (spot.cursor >= 0)
    field->setCursorPosition(std::min(spot.cursor, int(field->text().size())));
}

// Sections say they are one by the header toggle's property "sectionToggle".
std::map<QString, bool> openSections(QWidget* content) {
  std::map<QString, bool> open;
  if (!content) return open;
  for (const QAbstractButton* toggle : content->findChildren<QAbstractButton*>())
    if (toggle->property("sectionToggle").toBool() && !toggle->objectName().isEmpty())
      open[toggle->objectName()] = toggle->isChecked();
  return open;
}

void reopenSections(QWidget* content, const std::map<QString, bool>& open) {
  for (QAbstractButton* toggle : content->findChildren<QAbstractButton*>()) {
    if (!toggle->property("sectionToggle").toBool()) continue;
    const auto known = open.find(toggle->objectName());
    // Sections not known from before keep the state they were built with, and setChecked() runs
    // just on a difference, so no needless toggling is set off.
    if (known != open.end() && toggle->isChecked() != known->second) toggle->setChecked(known->second);
  }
}

// Meant for content about to be deleted, as the signals are not unblocked again. It reaches the
// children present at the time of the call.
void silence(QWidget* content) {
  content->blockSignals(true);
  for (QObject* object : content->findChildren<QObject*>()) object->blockSignals(true);
}

}  // namespace

// Starts hidden; follow() at the end queues the first rebuild(), which shows the card if something
// is selected.
PropertyView::PropertyView(ToolCubit& tools, HandlerHost& host, QWidget* parent)
    : QWidget(parent), tools_(tools), host_(host), context_{host, tools, this} {
  setObjectName(QStringLiteral("propertyView"));
  frame_ = new QFrame(this);
  frame_->setObjectName(QStringLiteral("propertyFrame"));
  frame_->setFrameShape(QFrame::StyledPanel);
  frame_->setAutoFillBackground(true);
  auto* column = new QVBoxLayout(frame_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  fade_ = new QGraphicsOpacityEffect(frame_);
  frame_->setGraphicsEffect(fade_);
  slide_ = new QVariantAnimation(this);
  slide_->setEasingCurve(QEasingCurve::InOutCubic);
  connect(slide_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    hidden_ = value.toDouble();
    applySlide();
  });
  connect(slide_, &QVariantAnimation::finished, this, [this] { slideEnded(); });
  sizing_ = new QVariantAnimation(this);
  sizing_->setEasingCurve(QEasingCurve::InOutCubic);
  sizing_->setDuration(kSlideMilliseconds);
  // The layout asks sizeHint() again as the height changes; the parent is told as well, because
  // its own hint may rest on this one.
  connect(sizing_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    shownHeight_ = value.toInt();
    updateGeometry();
    if (parentWidget()) parentWidget()->updateGeometry();
  });
  applySlide();
  hide();
  QPointer<PropertyView> self(this);
  subscription_ = tools_.subscribe([self](const auto&) {
    if (self) self->follow();
  });
  follow();
}

// Cut off in order: no more state changes, no more animation steps, then the content while this
// object is whole. Left to the base class, the rows would be deleted after context_ and the other
// members they may reach through their callbacks.
PropertyView::~PropertyView() {
  subscription_ = Subscription();
  slide_->stop();
  sizing_->stop();
  delete content_.data();
}

void PropertyView::setDocumentPanelContext(std::shared_ptr<const DocumentPanelContext> document) {
  context_.document = std::move(document);
  // Forgetting the shown items makes follow() see a difference whenever something is selected, so
  // the panel is built again with the new context.
  shownItems_.reset();
  follow();
}

// The area the card stands in is the parent's parent, if there is one, else the parent. It decides
// the compact form and the side to slide to; null without a parent.
QWidget* PropertyView::space() const {
  QWidget* card = parentWidget();
  return card && card->parentWidget() ? card->parentWidget() : card;
}

int PropertyView::targetHeight() const {
  return content_ ? std::min(kMaximumHeight, frame_->sizeHint().height()) : 0;
}

bool PropertyView::isResizing() const { return sizing_->state() == QAbstractAnimation::Running; }

QSize PropertyView::sizeHint() const { return {cardWidth_, isResizing() ? shownHeight_ : targetHeight()}; }

void PropertyView::followHeight() {
  const int target = targetHeight();
  const int from = isResizing() ? shownHeight_ : height();
  // A card that slides in from nothing, or one without content, takes its
  // size at once; only a shown card grows or shrinks to its new content.
  if (!isVisible() || hidden_ >= 1 || !content_ || from <= 0 || from == target) {
    sizing_->stop();
    return;
  }
  sizing_->stop();
  shownHeight_ = from;
  sizing_->setStartValue(from);
  sizing_->setEndValue(target);
  sizing_->start();
}

// A step to the right narrows the card: at a width of 500, dx 20 gives 480 and dx -20 gives 520,
// as long as kMinimumWidth is not above that.
void PropertyView::resizeBy(int dx) {
  const int width = std::max(kMinimumWidth, cardWidth_ - dx);
  if (width == cardWidth_) return;
  cardWidth_ = width;
  updateGeometry();
  if (parentWidget()) parentWidget()->updateGeometry();
}

// At hidden_ 0.5 and a width of 400 the offset is 300 pixels, negative when the card's centre lies
// in the left half of the area. Without an area it goes to the right.
int PropertyView::slideOffset() const {
  // Out to the side the card stands on, by one and a half card widths.
  QWidget* area = space();
  const bool left = area && area != this && mapTo(area, rect().center()).x() < area->width() / 2;
  const int distance = int(std::lround(hidden_ * 1.5 * width()));
  return left ? -distance : distance;
}

void PropertyView::applySlide() {
  frame_->setGeometry(slideOffset(), 0, width(), height());
  fade_->setOpacity(1 - hidden_);
  // Drawn through the effect only while it fades.
  fade_->setEnabled(hidden_ > 0);
}

// The time is scaled by the way left, so a slide turned around at 0.5 takes half of
// kSlideMilliseconds and keeps its pace. When already at the target no animation runs, so no
// finished signal would come and slideEnded() is called directly.
void PropertyView::slideTo(double target) {
  slide_->stop();
  const double distance = std::abs(target - hidden_);
  if (distance == 0) {
    applySlide();
    slideEnded();
    return;
  }
  slide_->setStartValue(hidden_);
  slide_->setEndValue(target);
  slide_->setDuration(std::max(1, int(std::lround(kSlideMilliseconds * distance))));
  slide_->start();
}

// Also reached after sliding in, where hidden_ is 0. A live panel_ means that a selection is being
// shown, so its content is kept.
void PropertyView::slideEnded() {
  // Slid out: the last content goes and the view draws nothing.
  if (hidden_ < 1 || panel_) return;
  dropContent();
  hide();
}

void PropertyView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  applySlide();
}

bool PropertyView::eventFilter(QObject* watched, QEvent* event) {
  // The pin and the handle come and go with the space offered.
  if (watched == watchedSpace_ && event->type() == QEvent::Resize && panel_ && space() &&
      isCompact(space()->size()) != shownCompact_ && !pending_) {
    // pending_ is shared with follow(), so a resize and a selection change in one turn of the
    // event loop end in a single rebuild. A resize that does not cross the compact limit is
    // ignored.
    pending_ = true;
    QTimer::singleShot(0, this, [this] {
      pending_ = false;
      rebuild();
    });
  }
  return QWidget::eventFilter(watched, event);
}

void PropertyView::follow() {
  if (tools_.isClosed()) return;
  const ToolRuntimeState& state = tools_.state();
  std::optional<std::vector<SelectionItem>> items;
  std::optional<TableSelectionTarget> tableTarget;
  if (state.selection) {
    items = state.selection->selected();
    tableTarget = state.selection->tableTarget();
  }
  // The runtime emits on every foreground change; the card is rebuilt only
  // for another selection (a table's other part included) or pinned flag.
  if (items == shownItems_ && tableTarget == shownTableTarget_ && state.pinned == shownPinned_ && rebuilds_ > 0)
    return;
  // The record moves on even while a rebuild is pending: that rebuild reads the cubit's state
  // afresh, so several changes in a row lead to one rebuild with the latest. The test of rebuilds_
  // above lets the first call through though nothing is selected.
  shownItems_ = std::move(items);
  shownTableTarget_ = std::move(tableTarget);
  shownPinned_ = state.pinned;
  // Not inside the control whose edit led here: it may still be running.
  if (pending_) return;
  pending_ = true;
  QTimer::singleShot(0, this, [this] {
    pending_ = false;
    rebuild();
  });
}

void PropertyView::dropContent() {
  if (!content_) return;
  content_->hide();
  frame_->layout()->removeWidget(content_);
  content_->deleteLater();
  content_ = nullptr;
  updateGeometry();
  if (parentWidget()) parentWidget()->updateGeometry();
}

void PropertyView::rebuild() {
  ++rebuilds_;
  if (QWidget* area = space(); area != watchedSpace_) {
    if (watchedSpace_) watchedSpace_->removeEventFilter(this);
    watchedSpace_ = area;
    if (area) area->installEventFilter(this);
  }
  // Old rows can still call their panel: their PanelContent holds its own share until it is
  // deleted. A null panel_ is also what permits slideEnded() to drop the content.
  panel_.reset();
  if (tools_.isClosed() || !tools_.state().selection) {
    // It slides out with its last content, which takes no input meanwhile.
    if (content_) content_->setEnabled(false);
    slideTo(1);
    return;
  }
  // An edit rebuilds the panel of the same kind: it stays scrolled where it
  // was, its sections open or closed as they were, and the keyboard stays
  // in the field it was in.
  int scrolled = 0;
  if (auto* body = content_ ? content_->findChild<QScrollArea*>(QStringLiteral("propertyBody")) : nullptr)
    scrolled = body->verticalScrollBar()->value();
  // Taken while the old content is still in place and focused, before its signals are blocked or a
  // new widget takes the focus.
  const std::optional<FocusSpot> focus = focusSpot(content_);
  const std::map<QString, bool> sections = openSections(content_);
  QPointer<QWidget> old = content_;
  // What the old rows would still report (a field left as the focus moves
  // on) is said again by the new rows, or was said already.
  if (old) silence(old);
  content_ = nullptr;
  shownCompact_ = space() && isCompact(space()->size());
  panel_ = SelectionPanel::from(*tools_.state().selection);
  const SelectionPanel& made = *panel_;
  // typeid on a reference to a polymorphic object yields its dynamic type, so this tells panel
  // kinds apart. Another kind starts at the top, with its own sections and no restored focus.
  const std::type_index kind = typeid(made);
  const bool sameKind = kind == shownKind_;
  if (!sameKind) scrolled = 0;
  shownKind_ = kind;
  auto* content = new PanelContent(panel_, frame_);
  content->setObjectName(QStringLiteral("propertyContent"));
  content_ = content;
  auto* row = new QHBoxLayout(content);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  if (!shownCompact_) {
    QPointer<PropertyView> self(this);
    row->addWidget(new ResizeHandle(
        [self](int dx) {
          if (self) self->resizeBy(dx);
        },
        content));
  }
  auto* column = new QVBoxLayout;
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  row->addLayout(column, 1);
  column->addWidget(buildHeader(content));
  QScrollArea* scroll = buildBody(content);
  column->addWidget(scroll, 1);
  frame_->layout()->addWidget(content);
  // Before the focus, since restoreFocus() passes over fields hidden in a closed section.
  if (sameKind) reopenSections(content, sections);
  content->show();
  show();
  if (focus && sameKind) restoreFocus(content, *focus);
  // The old content goes after the new one has the focus: Qt moves the focus on from a widget that
  // is hidden, and that could land elsewhere. It must leave the layout before followHeight(),
  // whose target comes from the frame's size hint.
  if (old) {
    old->hide();
    frame_->layout()->removeWidget(old);
    old->deleteLater();
  }
  if (scrolled > 0) {
    // Once the rows are laid out, so that the range reaches that far.
    QPointer<QScrollArea> body(scroll);
    QTimer::singleShot(0, this, [body, scrolled] {
      if (body) body->verticalScrollBar()->setValue(scrolled);
    });
  }
  followHeight();
  updateGeometry();
  if (parentWidget()) parentWidget()->updateGeometry();
  slideTo(0);
}

// The panel's rows, scrolled, hidden when the panel has none.
QScrollArea* PropertyView::buildBody(QWidget* content) {
  auto* scroll = new QScrollArea(content);
  scroll->setObjectName(QStringLiteral("propertyBody"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* rows = new QWidget(scroll);
  auto* rowLayout = new QVBoxLayout(rows);
  rowLayout->setContentsMargins(0, 0, 0, 8);
  // The controls are built with the rows widget as context parent; afterwards the context points
  // back to the view, so later callbacks do not meet a parent that a rebuild deletes.
  context_.parent = rows;
  for (QWidget* control : panel_->buildProperties(context_)) rowLayout->addWidget(control);
  context_.parent = this;
  rowLayout->addStretch(1);
  scroll->setWidget(rows);
  const int bodyHeight = rows->sizeHint().height();
  // Rows of 250 pixels get their full height, rows of 900 ask for 400 and scroll.
  scroll->setMinimumHeight(std::min(bodyHeight, 400));
  // The stretch counts as one item, so more than 1 means that there is at least one control.
  scroll->setVisible(rowLayout->count() > 1);
  return scroll;
}

// Offers a choice just for one selected tool with two or more recommended icons; otherwise the
// icon is a plain label of the same 60 by 60 pixels. Needs panel_ to be set.
QWidget* PropertyView::buildIcon(QWidget* parent, bool several) {
  SelectionPanel& panel = *panel_;
  const Tool* tool = panel.size() == 1 ? std::get_if<Tool>(&panel.selected().front()) : nullptr;
  const std::vector<DisplayIcons> recommended = tool ? recommendedDisplayIcons(*tool) : std::vector<DisplayIcons>{};
  if (recommended.size() <= 1) {
    QWidget* icon = iconLabel(parent, panel.icon(), several, 28);
    icon->setObjectName(QStringLiteral("propertyIcon"));
    icon->setFixedSize(60, 60);
    return icon;
  }
  // One tool with icons to choose from: the icon opens the choice.
  const IconGlyph arrowClosed{0xe5c5, 0xe5c5}, arrowOpen{0xe5c7, 0xe5c7};  // arrow_drop_down, arrow_drop_up
  auto* button = new QToolButton(parent);
  button->setObjectName(QStringLiteral("propertyIcon"));
  button->setToolTip(AppLocalizations::of(this).icon());
  button->setAccessibleName(button->toolTip());
  button->setFixedSize(60, 60);
  button->setPopupMode(QToolButton::InstantPopup);
  button->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
  auto* face = new QHBoxLayout(button);
  face->setContentsMargins(4, 0, 4, 0);
  face->setSpacing(8);
  QWidget* glyph = iconLabel(button, panel.icon(), false, 28);
  glyph->setAttribute(Qt::WA_TransparentForMouseEvents);
  auto* arrow = static_cast<QLabel*>(iconLabel(button, arrowClosed, false, 12));
  arrow->setObjectName(QStringLiteral("propertyIconArrow"));
  arrow->setAttribute(Qt::WA_TransparentForMouseEvents);
  face->addWidget(glyph);
  face->addWidget(arrow);
  auto* menu = new QMenu(button);
  menu->setObjectName(QStringLiteral("propertyIconMenu"));
  connect(menu, &QMenu::aboutToShow, arrow, [arrow, arrowOpen] { arrow->setText(arrowOpen.text(false)); });
  connect(menu, &QMenu::aboutToHide, arrow, [arrow, arrowClosed] { arrow->setText(arrowClosed.text(false)); });
  auto* choices = new QWidget(menu);
  auto* choiceRow = new QHBoxLayout(choices);
  choiceRow->setContentsMargins(4, 4, 4, 4);
  const bool isTool = tool != nullptr;
  // The callbacks do not keep the panel alive; once it is gone, or if it is not a ToolSelection, a
  // click just closes the menu.
  std::weak_ptr<SelectionPanel> weak = panel_;
  for (DisplayIcons icon : recommended) {
    const QString name = displayIconName(icon);
    QToolButton* choice =
        iconButton(choices, QStringLiteral("displayIcon.") + name, displayIconGlyph(icon), false, name, 26);
    choice->setEnabled(isTool);
    connect(choice, &QToolButton::clicked, this, [this, weak, name, menu] {
      auto* tools = dynamic_cast<ToolSelection*>(weak.lock().get());
      if (tools && host_.state())
        tools->updateEach(context_, [&name](const Tool& each) { return each.withDisplayIcon(name); });
      menu->close();
    });
    choiceRow->addWidget(choice);
  }
  auto* action = new QWidgetAction(menu);
  action->setDefaultWidget(choices);
  menu->addAction(action);
  button->setMenu(menu);
  return button;
}

// The header: the icon, the name (editable where the panel allows) with its
// caption, the panel's actions, then pin and close.
QWidget* PropertyView::buildHeader(QWidget* parent) {
  const bool several = panel_->size() > 1;
  auto* header = new QWidget(parent);
  header->setObjectName(QStringLiteral("propertyHeader"));
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(8, 4, 8, 4);
  row->setSpacing(4);
  row->addWidget(buildIcon(header, several));
  row->addWidget(buildHeaderName(header), 1);
  addHeaderActions(header, row);
  addHeaderCardButtons(header, row);
  return header;
}

QWidget* PropertyView::buildHeaderName(QWidget* header) {
  SelectionPanel& panel = *panel_;
  const QString name = panel.getLocalizedName(context_);
  const QString caption = panel.getLocalizedCaption(context_);
  // Made without a parent, as its place depends on the branch below: the tile gets it as subtitle,
  // or the name column adopts it.
  QLabel* captionLabel = nullptr;
  if (!caption.isEmpty()) {
    captionLabel = new QLabel(caption);
    captionLabel->setObjectName(QStringLiteral("propertyCaption"));
  }
  if (panel.nameEditable()) {
    std::weak_ptr<SelectionPanel> weak = panel_;
    EditableListTileOptions options;
    options.initialValue = name;
    // A save that arrives after the panel is gone is dropped, and the formatter then returns the
    // text unchanged.
    options.onSaved = [this, weak](const QString& text) {
      if (auto shown = weak.lock()) shown->setName(context_, text);
    };
    options.textFormatter = [this, weak](const QString& text) {
      auto shown = weak.lock();
      return shown ? shown->nameFormatter(context_, text) : text;
    };
    options.showEditButton = true;
    options.subtitle = captionLabel;
    auto* tile = new EditableListTile(std::move(options), header);
    tile->setObjectName(QStringLiteral("propertyName"));
    return tile;
  }
  auto* names = new QWidget(header);
  auto* nameColumn = new QVBoxLayout(names);
  nameColumn->setContentsMargins(8, 0, 0, 0);
  auto* title = new QLabel(name, names);
  title->setObjectName(QStringLiteral("propertyTitle"));
  QFont font = title->font();
  font = scaledFont(font, 1.25);
  title->setFont(font);
  nameColumn->addStretch(1);
  nameColumn->addWidget(title);
  if (captionLabel) {
    captionLabel->setParent(names);
    nameColumn->addWidget(captionLabel);
  }
  nameColumn->addStretch(1);
  names->setMinimumHeight(60);
  return names;
}

// What the panel offers: save a tool's preset, delete, help.
void PropertyView::addHeaderActions(QWidget* header, QHBoxLayout* row) {
  const AppLocalizations& texts = AppLocalizations::of(this);
  SelectionPanel& panel = *panel_;
  // Only where presets can be stored (a real editor has its file system).
  const Tool* tool = panel.size() == 1 ? std::get_if<Tool>(&panel.selected().front()) : nullptr;
  if (tool && context_.document && context_.document->fileSystem) {
    auto* save = iconButton(header, QStringLiteral("propertySavePreset"), iconGlyph("property.savePreset"), false,
                            texts.save() + u' ' + texts.presets());
    // The tool is copied when the header is built, so the preset holds the settings it had then,
    // whatever is selected by the time it is written.
    connect(save, &QToolButton::clicked, this,
            [this, saved = *tool] { detach(saveToolPreset(saved), QStringLiteral("saving a tool preset")); });
    row->addWidget(save);
  }
  if (panel.deletable()) {
    auto* remove = iconButton(header, QStringLiteral("propertyDelete"), iconGlyph("property.delete"), false,
                              texts.delete_());
    // The panel deletes its items first, then the selection is cleared. The rebuild that a changed
    // selection brings is queued, so this button lives through its own click.
    connect(remove, &QToolButton::clicked, this, [this] {
      if (panel_) panel_->onDelete(context_);
      tools_.resetSelection(true);
    });
    row->addWidget(remove);
  }
  if (const QStringList help = panel.help(); !help.isEmpty()) {
    auto* button = iconButton(header, QStringLiteral("propertyHelp"), iconGlyph("property.help"), false, texts.help());
    connect(button, &QToolButton::clicked, this, [this, help] { openHelp(this, help); });
    row->addWidget(button);
  }
}

// The card's own buttons after a divider: pin (not in the compact sheet) and
// close.
void PropertyView::addHeaderCardButtons(QWidget* header, QHBoxLayout* row) {
  const AppLocalizations& texts = AppLocalizations::of(this);
  auto* divider = new QFrame(header);
  divider->setFrameShape(QFrame::VLine);
  divider->setFixedHeight(42);
  row->addWidget(divider);
  if (!shownCompact_) {
    // follow() compares the pinned flag too, so a change of it builds the header again with the
    // other fill and tooltip.
    const bool pinned = tools_.state().pinned;
    auto* pin = iconButton(header, QStringLiteral("propertyPin"), iconGlyph("property.pin"), pinned,
                           pinned ? texts.unpin() : texts.pin());
    pin->setCheckable(true);
    pin->setChecked(pinned);
    connect(pin, &QToolButton::clicked, this, [this] { tools_.togglePin(); });
    row->addWidget(pin);
  }
  row->addSpacing(8);
  auto* close = iconButton(header, QStringLiteral("propertyClose"), iconGlyph("property.close"), false,
                           VireoLocalizations::of(this).close());
  connect(close, &QToolButton::clicked, this, [this] { tools_.resetSelection(true); });
  row->addWidget(close);
}

QCoro::Task<> PropertyView::saveToolPreset(Tool tool) {
  // Looked up again here, because the document context can be replaced between building the button
  // and the click.
  QuilletFileSystem* fileSystem = context_.document ? context_.document->fileSystem : nullptr;
  if (!fileSystem) co_return;
  // The view may be destroyed during the wait; host_ is a member of it, so it is used afterwards
  // just when self still stands.
  QPointer<PropertyView> self(this);
  const AppLocalizations& texts = AppLocalizations::of(this);
  const Tool preset = tool.withId(std::nullopt);
  auto saving = savePackItem(*fileSystem, fileSystem->buildDefaultPackSystem(), this,
                             {.initialName = toolDisplayName(tool, this),
                              .names = [](const NoteData& pack) { return getToolPresets(pack); },
                              .write = [preset](const NoteData& pack,
                                                const QString& name) { return setToolPreset(pack, name, preset); },
                              .replaceQuestion = [&texts](const QString& name) { return texts.replacePreset(name); },
                              .questionName = QStringLiteral("replacePreset")},
                             &presetDialog_);
  const PackItemSaveResult result = co_await saving;
  if (self && !result.error.isEmpty()) host_.showMessage(texts.presetNotSaved(result.error));
}

}  // namespace quillet
