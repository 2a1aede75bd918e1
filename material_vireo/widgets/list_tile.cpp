/*
 * Lays out a list row as nested boxes and turns mouse and key input into one signal. The
 * horizontal row holds an optional leading widget, the text column and an optional trailing
 * widget; the column's first item is the title line, which also takes the help button. The setters
 * own what they are given and delete what they replace. The selected, tappable and pressed flags
 * steer both the input handlers and the painting, so a change to how the row looks has to ask for
 * a repaint.
 */
#include <material_vireo/widgets/list_tile.h>

#include <material_vireo/dialogs/bottom_sheet.h>
#include <material_vireo/look/material_style.h>
#include <material_vireo/look/vireo_theme.h>
#include <material_vireo/widgets/kit_icons.h>

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOption>
#include <QToolButton>
#include <QVBoxLayout>

namespace quillet {

namespace {

// Deleting the former widget also takes it out of the layout, so pointers to it are invalid
// afterwards. Passing the current widget again must return early, or it would be deleted and then
// inserted. Null just empties the slot.
void replaceSlot(QWidget*& slot, QWidget* widget, QBoxLayout* layout, int index, QWidget* owner) {
  if (slot == widget) return;
  delete slot;
  slot = widget;
  if (widget) {
    widget->setParent(owner);
    layout->insertWidget(index, widget, 0, Qt::AlignVCenter);
    // setParent() hides a widget, so it has to be shown again.
    widget->show();
  }
}

}  // namespace

VireoListTile::VireoListTile(const QString& title, QWidget* parent) : QWidget(parent) {
  // Makes Qt repaint the row when the pointer enters or leaves, which the hover layer in
  // paintEvent() depends on.
  setAttribute(Qt::WA_Hover);
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::PointingHandCursor);
  setMinimumHeight(56);
  const VireoTheme& theme = VireoTheme::of(parent);
  row_ = new QHBoxLayout(this);
  row_->setContentsMargins(16, 8, 16, 8);
  row_->setSpacing(16);
  texts_ = new QVBoxLayout;
  texts_->setSpacing(2);
  auto* titleRow = new QHBoxLayout;
  titleRow->setSpacing(4);
  title_ = new QLabel(title, this);
  title_->setFont(theme.font(TextStyle::bodyLarge));
  title_->setWordWrap(true);
  titleRow->addWidget(title_, 0);
  // The stretch takes the spare width, so a help button inserted before it stays next to the
  // title.
  titleRow->addStretch(1);
  texts_->addLayout(titleRow);
  subtitle_ = new QLabel(this);
  subtitle_->setFont(theme.font(TextStyle::bodyMedium));
  subtitle_->setWordWrap(true);
  subtitle_->hide();
  texts_->addWidget(subtitle_);
  row_->addLayout(texts_, 1);
  // Needs both labels, so it comes after they are created.
  refreshColors();
}

void VireoListTile::setTitle(const QString& title) {
  title_->setText(title);
  // The button's click handler holds a copy of the old title, so the button is rebuilt to show the
  // new one. Pointers from helpButton() do not survive this.
  if (help_) setHelp(helpText_);
}

QString VireoListTile::title() const { return title_->text(); }

QToolButton* VireoListTile::helpButtonFor(const QString& title, const QString& help, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setAutoRaise(true);
  button->setFixedSize(32, 32);
  button->setIconSize(QSize(20, 20));
  button->setIcon(KitIcons::icon(KitIcons::Glyph::info, VireoTheme::of(parent).scheme.onSurfaceVariant, 20));
  button->setToolTip(help);
  button->setFocusPolicy(Qt::TabFocus);
  // The texts are captured by value because the click comes long after the references have ended.
  QObject::connect(button, &QToolButton::clicked, button, [button, title, help] {
    auto* text = new QLabel(help);
    text->setWordWrap(true);
    text->setContentsMargins(24, 0, 24, 0);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* sheet = new BottomSheet(button->window(), title, {text});
    // Each click builds a new sheet, so a closed one has to delete itself or they would pile up.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
  });
  return button;
}

void VireoListTile::setHelp(const std::optional<QString>& help) {
  helpText_ = help;
  delete help_;
  help_ = nullptr;
  if (!help) return;
  help_ = helpButtonFor(title_->text(), *help, this);
  // Relies on the constructor adding the title line to the column first. Index 1 is between the
  // title and the stretch.
  auto* titleRow = static_cast<QHBoxLayout*>(texts_->itemAt(0)->layout());
  titleRow->insertWidget(1, help_, 0, Qt::AlignVCenter);
}

void VireoListTile::setSubtitle(const std::optional<QString>& subtitle) {
  subtitle_->setText(subtitle.value_or(QString()));
  // The text is stored even while a control stands in for it, so setSubtitleWidget(nullptr) can
  // show it later.
  subtitle_->setVisible(subtitle.has_value() && !subtitleWidget_);
}

void VireoListTile::setSubtitleWidget(QWidget* widget) {
  if (widget == subtitleWidget_) return;
  delete subtitleWidget_;
  subtitleWidget_ = widget;
  if (widget) {
    widget->setParent(this);
    texts_->addWidget(widget);
    widget->show();
  }
  subtitle_->setVisible(!widget && !subtitle_->text().isEmpty());
}

void VireoListTile::setLeadingIcon(const QIcon& icon) {
  if (icon.isNull()) {
    setLeading(nullptr);
    return;
  }
  auto* label = new QLabel;
  label->setPixmap(icon.pixmap(24, 24));
  label->setFixedSize(24, 24);
  setLeading(label);
}

// Index 0 keeps the control ahead of the text column.
void VireoListTile::setLeading(QWidget* widget) { replaceSlot(leading_, widget, row_, 0, this); }

void VireoListTile::setTrailing(QWidget* widget) { replaceSlot(trailing_, widget, row_, row_->count(), this); }

void VireoListTile::setSelected(bool selected) {
  if (selected_ == selected) return;
  selected_ = selected;
  refreshColors();
  update();
}

void VireoListTile::setTappable(bool tappable) {
  tappable_ = tappable;
  setCursor(tappable ? Qt::PointingHandCursor : Qt::ArrowCursor);
  // Click focus lacks the tab bit that paintEvent() tests, so such a row shows no focus ring even
  // when it has focus.
  setFocusPolicy(tappable ? Qt::StrongFocus : Qt::ClickFocus);
}

void VireoListTile::refreshColors() {
  const ColorScheme& s = VireoTheme::of(this).scheme;
  QPalette titlePalette = title_->palette();
  titlePalette.setColor(QPalette::WindowText, selected_ ? s.primary : s.onSurface);
  title_->setPalette(titlePalette);
  QPalette subtitlePalette = subtitle_->palette();
  subtitlePalette.setColor(QPalette::WindowText, selected_ ? s.primary : s.onSurfaceVariant);
  subtitle_->setPalette(subtitlePalette);
}

void VireoListTile::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const ColorScheme& s = VireoTheme::of(this).scheme;
  QPainterPath shape;
  // The focus pen is 2 wide and centred on this path, so the inset of 1 keeps its outer half
  // inside the widget.
  shape.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 12, 12);
  if (selected_) p.fillPath(shape, stateLayer(s.primary, 0.12));
  if (tappable_) {
    QStyleOption option;
    option.initFrom(this);
    MaterialStyle::paintStateLayer(&p, shape, s.onSurface, &option, pressed_);
  }
  if (hasFocus() && (focusPolicy() & Qt::TabFocus)) {
    p.setPen(QPen(s.primary, 2));
    p.drawPath(shape);
  }
}

void VireoListTile::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && tappable_) {
    pressed_ = true;
    update();
    event->accept();
    return;
  }
  QWidget::mousePressEvent(event);
}

void VireoListTile::mouseReleaseEvent(QMouseEvent* event) {
  // A release of any button ends the press. If the right button is released while the left is
  // held, the later left release no longer counts as a tap; neither does one outside the row.
  const bool wasPressed = pressed_;
  pressed_ = false;
  update();
  if (event->button() == Qt::LeftButton && wasPressed && rect().contains(event->position().toPoint())) {
    event->accept();
    // Emitted last, with the state already reset, so a handler sees a settled row.
    Q_EMIT tapped();
    return;
  }
  QWidget::mouseReleaseEvent(event);
}

void VireoListTile::keyPressEvent(QKeyEvent* event) {
  // With a modifier such as Ctrl held, the key goes to the base class, which leaves it for the
  // parent.
  if (tappable_ && !event->modifiers() &&
      (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
    event->accept();
    Q_EMIT tapped();
    return;
  }
  QWidget::keyPressEvent(event);
}

void VireoListTile::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  update();
}

void VireoListTile::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  update();
}

}  // namespace quillet
