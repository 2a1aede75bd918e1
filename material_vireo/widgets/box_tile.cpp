/*
 * Builds a square card and paints it by hand, and makes an icon and text row for tabs. The
 * constructor puts icon, caption and title in a column, while the corner controls stay outside the
 * layout and are placed on each resize. A click only emits tapped; the border changes when the
 * owner calls setSelected.
 */
#include <material_vireo/widgets/box_tile.h>

#include <material_vireo/look/material_style.h>
#include <material_vireo/look/vireo_theme.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOption>
#include <QVBoxLayout>

namespace quillet {

BoxTile::BoxTile(const QString& title, const QIcon& icon, int size, const QString& caption, QWidget* topLeading,
                 QWidget* topTrailing, QWidget* parent)
    : QWidget(parent), topLeading_(topLeading), topTrailing_(topTrailing) {
  setFixedSize(size, size);
  // Makes Qt repaint when the pointer enters or leaves, which the state layer needs.
  setAttribute(Qt::WA_Hover);
  const VireoTheme& theme = VireoTheme::of(parent);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(8, 8, 8, 8);
  auto* iconLabel = new QLabel(this);
  iconLabel->setPixmap(icon.pixmap(32, 32));
  iconLabel->setAlignment(Qt::AlignCenter);
  auto* captionLabel = new QLabel(caption, this);
  captionLabel->setFont(theme.font(TextStyle::bodySmall));
  captionLabel->setAlignment(Qt::AlignCenter);
  auto* titleLabel = new QLabel(title, this);
  titleLabel->setAlignment(Qt::AlignCenter);
  titleLabel->setWordWrap(true);
  // The three equal stretches share the spare height above the icon, below it and under the title.
  column->addStretch(1);
  column->addWidget(iconLabel);
  column->addStretch(1);
  column->addWidget(captionLabel);
  column->addWidget(titleLabel);
  column->addStretch(1);
  for (QWidget* corner : {topLeading_, topTrailing_}) {
    if (corner) {
      // The card becomes the owner. Without a layout the control must be sized here, and raised
      // above the labels.
      corner->setParent(this);
      corner->resize(corner->sizeHint());
      corner->raise();
    }
  }
}

void BoxTile::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (topLeading_) topLeading_->move(0, 0);
  // A control 40 wide in a card of 120 starts at 80.
  if (topTrailing_) topTrailing_->move(width() - topTrailing_->sizeHint().width(), 0);
}

void BoxTile::setSelected(bool selected) {
  selected_ = selected;
  update();
}

void BoxTile::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const ColorScheme& s = VireoTheme::of(this).scheme;
  QPainterPath card;
  card.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 12, 12);
  p.fillPath(card, s.surfaceContainerLow);
  QStyleOption option;
  option.initFrom(this);
  MaterialStyle::paintStateLayer(&p, card, s.onSurface, &option, false);
  if (selected_) {
    p.setPen(QPen(s.primary, 4));
    // The pen is centred on the path, so an inset of 2 keeps its 4 pixels inside the card's edge.
    p.drawRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), 11, 11);
  }
}

void BoxTile::mouseReleaseEvent(QMouseEvent* event) {
  // A release outside the card cancels the tap.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) Q_EMIT tapped();
}

QWidget* horizontalTab(const QIcon& icon, const QString& label, QWidget* parent) {
  auto* tab = new QWidget(parent);
  auto* row = new QHBoxLayout(tab);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  row->addStretch(1);
  auto* iconLabel = new QLabel(tab);
  iconLabel->setPixmap(icon.pixmap(24, 24));
  row->addWidget(iconLabel);
  row->addWidget(new QLabel(label, tab));
  row->addStretch(1);
  return tab;
}

}  // namespace quillet
