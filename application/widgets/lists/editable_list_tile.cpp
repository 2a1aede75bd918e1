/*
 * Shows a text as a label and swaps it for a line edit in the same place during editing. The
 * constructor builds the row once, inside a ContextRegion when there are actions, else with an
 * optional edit button. startEditing puts the field in and installs an application-wide event
 * filter; saveAndClose takes both out again and hands the text to onSaved. Return, the edit button
 * and a press elsewhere in the window all end in saveAndClose, where editing_ lets just the first
 * through. The mouse handlers sort other clicks into taps, long presses, selections and double
 * clicks.
 */
#include <application/widgets/lists/editable_list_tile.h>

#include <application/i18n/app_localizations.h>
#include <application/widgets/plain_text.h>
#include <material_vireo/look/vireo_theme.h>
#include <material_vireo/widgets/kit_icons.h>
#include <material_vireo/widgets/menu_button.h>

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyleHints>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace quillet {

namespace {

// A tick while editing, when the button saves, and a pencil otherwise.
QIcon tileEditIcon(bool editing, QColor color) {
  return KitIcons::drawn(
      [editing](QPainter& p, QColor) {
        if (editing) {
          p.drawPolyline(QPolygonF({QPointF(5, 12.5), QPointF(10, 17.5), QPointF(19, 7)}));
        } else {
          p.drawPolygon(QPolygonF({QPointF(5, 19), QPointF(6, 15), QPointF(16, 5), QPointF(19, 8), QPointF(9, 18)}));
        }
      },
      color);
}

}  // namespace

// text_ and selected_ read the member options_, not the parameter, which has been moved from by
// then. This relies on options_ being declared before them in the class.
EditableListTile::EditableListTile(EditableListTileOptions options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)), text_(options_.initialValue), selected_(options_.selected) {
  const AppLocalizations& l = AppLocalizations::of(parent ? parent : this);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  longPress_ = new QTimer(this);
  longPress_->setSingleShot(true);
  longPress_->setInterval(QGuiApplication::styleHints()->mousePressAndHoldInterval());
  connect(longPress_, &QTimer::timeout, this, [this] {
    // Without a handler longPressed_ stays false, so a long hold still counts as a tap on release.
    if (editing_ || !options_.onLongPress) return;
    longPressed_ = true;
    options_.onLongPress();
  });

  // With actions the trailing widget is the menu's button and editButton_ stays null, whatever
  // showEditButton says; renaming is then offered as the first menu entry.
  if (!options_.actions.isEmpty()) {
    QList<QAction*> entries;
    if (options_.onSaved) {
      auto* rename = new QAction(l.rename(), this);
      rename->setObjectName(QStringLiteral("rename"));
      rename->setIcon(tileEditIcon(false, palette().color(QPalette::WindowText)));
      connect(rename, &QAction::triggered, this, [this] { startEditing(); });
      entries.push_back(rename);
    }
    entries += options_.actions;
    // The builder must have run before refreshTitle below, because buildRow is what sets title_.
    region_ =
        new ContextRegion([this](MenuButton* button, QMenu*) { return buildRow(button); }, entries, l.actions(), this);
    outer->addWidget(region_);
  } else {
    QWidget* trailing = nullptr;
    if (options_.onSaved && options_.showEditButton) {
      editButton_ = new QToolButton(this);
      editButton_->setObjectName(QStringLiteral("editButton"));
      editButton_->setAutoRaise(true);
      connect(editButton_, &QToolButton::clicked, this, [this] {
        if (editing_) {
          saveAndClose();
        } else {
          startEditing();
        }
      });
      trailing = editButton_;
    }
    outer->addWidget(buildRow(trailing));
  }
  refreshTitle();
  refreshEditButton();
}

// Qt ignores the removal of a filter that is not installed, so this holds for a tile that is not
// being edited too.
EditableListTile::~EditableListTile() { qApp->removeEventFilter(this); }

// Besides returning the row, sets title_ and titleArea_, which startEditing needs later. Label and
// field share a box of fixed height, so swapping them does not change the height of the row.
QWidget* EditableListTile::buildRow(QWidget* trailing) {
  auto* row = new QWidget(this);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(options_.contentPadding);
  layout->setSpacing(12);
  if (options_.leading) layout->addWidget(options_.leading);
  auto* column = new QVBoxLayout();
  column->setSpacing(0);
  auto* titleBox = new QWidget(row);
  titleBox->setFixedHeight(40);
  titleArea_ = new QVBoxLayout(titleBox);
  titleArea_->setContentsMargins(4, 0, 0, 0);
  title_ = new ElidedLabel(titleBox);
  title_->setObjectName(QStringLiteral("title"));
  if (options_.font) title_->setFont(*options_.font);
  titleArea_->addWidget(title_, 0, Qt::AlignVCenter);
  column->addWidget(titleBox);
  if (options_.subtitle) {
    options_.subtitle->setContentsMargins(4, 0, 0, 0);
    column->addWidget(options_.subtitle);
  }
  layout->addLayout(column, 1);
  if (trailing) layout->addWidget(trailing);
  return row;
}

QLineEdit* EditableListTile::field() const { return field_.data(); }

QMenu* EditableListTile::menu() const { return region_ ? region_->menu() : nullptr; }
QWidget* EditableListTile::menuButton() const { return region_ ? region_->button() : nullptr; }

// Does not touch an open field: during editing the new text goes to the hidden label, and what is
// typed in the field is still what gets saved.
void EditableListTile::setText(const QString& text) {
  text_ = text;
  refreshTitle();
}

void EditableListTile::setSelected(bool selected) {
  selected_ = selected;
  update();
}

void EditableListTile::refreshTitle() {
  QString shown = text_;
  if (options_.textFormatter) {
    const QString formatted = options_.textFormatter(text_);
    // Null and empty differ here: an empty but non-null result is shown as an empty title.
    if (!formatted.isNull()) shown = formatted;
  }
  title_->setFullText(shown);
}

void EditableListTile::refreshEditButton() {
  if (!editButton_) return;
  const AppLocalizations& l = AppLocalizations::of(this);
  editButton_->setToolTip(editing_ ? l.save() : l.edit());
  editButton_->setIcon(tileEditIcon(editing_, palette().color(QPalette::ButtonText)));
}

void EditableListTile::startEditing() {
  if (!options_.onSaved || editing_) return;
  editing_ = true;
  field_ = new QLineEdit(text_, title_->parentWidget());
  field_->setObjectName(QStringLiteral("field"));
  field_->setPlaceholderText(AppLocalizations::of(this).enterText());
  field_->setProperty("vireoVariant", QStringLiteral("filled"));
  field_->setTextMargins(4, 0, 4, 0);
  if (options_.font) field_->setFont(*options_.font);
  title_->hide();
  titleArea_->addWidget(field_, 0, Qt::AlignVCenter);
  connect(field_, &QLineEdit::returnPressed, this, [this] { saveAndClose(); });
  field_->show();
  // A press outside goes to some other widget, so only a filter on the application sees it. It
  // sees all other events as well, hence it stays installed only during editing.
  qApp->installEventFilter(this);
  // After the field is laid out and shown, as a user expects to type at once.
  QTimer::singleShot(0, field_, [f = field_] {
    if (f) f->setFocus(Qt::OtherFocusReason);
  });
  field_->setFocus(Qt::OtherFocusReason);
  refreshEditButton();
}

// The text argument wins over the field's content. onSaved is called even when the text is
// unchanged or empty, so an owner that cares has to compare.
void EditableListTile::saveAndClose(std::optional<QString> text) {
  if (!editing_) return;
  // Cleared first: a second way out (a press outside after done) saves nothing more.
  editing_ = false;
  qApp->removeEventFilter(this);
  const QString saved = text.value_or(field_ ? field_->text() : text_);
  if (field_) {
    field_->hide();
    // Deleted later, since this call may come from the field's own returnPressed signal.
    field_->deleteLater();
    field_ = nullptr;
  }
  title_->show();
  refreshEditButton();
  // onSaved may delete this tile, for example by rebuilding the list; after the call no member may
  // be touched until self has been checked.
  QPointer<EditableListTile> self(this);
  if (options_.onSaved) options_.onSaved(saved);
  if (!self) return;
  // The owner usually confirms the name; until then the edited text shows.
  if (saved != text_) setText(saved);
}

bool EditableListTile::eventFilter(QObject* watched, QEvent* event) {
  if (editing_ && event->type() == QEvent::MouseButtonPress && field_ && watched->isWidgetType()) {
    auto* widget = static_cast<QWidget*>(watched);
    const bool insideField = widget == field_ || field_->isAncestorOf(widget);
    // A press on the edit button is left alone: saving here would clear editing_, and the click
    // that follows the press would then open the field again.
    const bool onEditButton = editButton_ && (widget == editButton_ || editButton_->isAncestorOf(widget));
    // Presses in other windows, such as a popup or a dialog, do not end editing.
    if (!insideField && !onEditButton && widget->window() == window()) {
      saveAndClose();
      if (QWidget* focused = QApplication::focusWidget(); focused && isAncestorOf(focused)) focused->clearFocus();
    }
  }
  // The press is not swallowed, so the widget under the pointer still reacts to it. On the tile
  // itself it goes on as an ordinary press, with editing_ already false.
  return QWidget::eventFilter(watched, event);
}

bool EditableListTile::selectsOnClick(const QMouseEvent* event) const {
  return options_.onSelectClick && (event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier));
}

void EditableListTile::mousePressEvent(QMouseEvent* event) {
  longPressed_ = false;
  // Selecting clicks start no timer, so holding Ctrl or Shift and the button for long still
  // selects on release.
  if (event->button() == Qt::LeftButton && !editing_ && !selectsOnClick(event)) longPress_->start();
  event->accept();
}

void EditableListTile::mouseReleaseEvent(QMouseEvent* event) {
  longPress_->stop();
  // A press that is dragged off the tile before the release does nothing, and neither does one
  // whose long press has already been handled.
  if (event->button() == Qt::LeftButton && !longPressed_ && rect().contains(event->position().toPoint())) {
    if (selectsOnClick(event))
      options_.onSelectClick(event->modifiers());
    else if (options_.onTap)
      options_.onTap();
  }
  longPressed_ = false;
}

void EditableListTile::mouseDoubleClickEvent(QMouseEvent* event) {
  // Two quick Ctrl clicks select and deselect; they rename nothing.
  if (event->button() == Qt::LeftButton && !editing_ && !selectsOnClick(event)) startEditing();
  event->accept();
}

void EditableListTile::paintEvent(QPaintEvent*) {
  if (!selected_) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  // Inset so that neighbouring selected rows do not touch: a 300 by 40 tile gets a 296 by 38 shape
  // at (2, 1).
  path.addRoundedRect(QRectF(rect()).adjusted(2, 1, -2, -1), 12, 12);
  p.fillPath(path, VireoTheme::of(this).scheme.secondaryContainer);
}

}  // namespace quillet
