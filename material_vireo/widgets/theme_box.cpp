/*
 * Paints a 24 × 24 swatch of a colour scheme and builds a list row that ends in a switch. The
 * swatch draws only from the scheme it was given. The row creates its children once, in the
 * constructor; after that, setSelected() changes its background by scheduling a repaint, and user
 * input leaves through two signals, one for the row and one for the switch.
 */
#include <material_vireo/widgets/theme_box.h>

#include <material_vireo/look/vireo_theme.h>

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace quillet {

ThemeBox::ThemeBox(ColorScheme scheme, QWidget* parent) : QWidget(parent), scheme_(std::move(scheme)) {
  setFixedSize(24, 24);
}

void ThemeBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // A square rounded only at its outer corner by 12 is a quadrant of the
  // 24 × 24 circle; laid out left to right whatever the reading direction.
  const struct {
    QRectF rect;
    QColor color;
  } squares[] = {
      {{0, 0, 12, 12}, scheme_.primary},
      {{12, 0, 12, 12}, scheme_.secondary},
      {{0, 12, 12, 12}, scheme_.primaryContainer.isValid() ? scheme_.primaryContainer : scheme_.primary},
      {{12, 12, 12, 12}, scheme_.tertiary.isValid() ? scheme_.tertiary : scheme_.secondary},
  };
  // Each colour fills the overlap of this circle with its own 12 × 12 square, so the square at
  // (12, 0) keeps only the top right quarter.
  QPainterPath circle;
  circle.addEllipse(QRectF(0, 0, 24, 24));
  for (const auto& square : squares) {
    QPainterPath quadrant;
    quadrant.addRect(square.rect);
    p.fillPath(circle.intersected(quadrant), square.color);
  }
}

AdvancedSwitchListTile::AdvancedSwitchListTile(const QIcon& leading, const QString& title, const QString& subtitle,
                                               const QString& trailing, bool value, QWidget* parent)
    : QWidget(parent) {
  const VireoTheme& theme = VireoTheme::of(parent);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(16, 8, 16, 8);
  row->setSpacing(16);
  auto* icon = new QLabel(this);
  icon->setPixmap(leading.pixmap(24, 24));
  row->addWidget(icon);
  auto* texts = new QVBoxLayout;
  auto* titleLabel = new QLabel(title, this);
  titleLabel->setFont(theme.font(TextStyle::bodyLarge));
  texts->addWidget(titleLabel);
  if (!subtitle.isEmpty()) {
    auto* subtitleLabel = new QLabel(subtitle, this);
    subtitleLabel->setFont(theme.font(TextStyle::bodyMedium));
    texts->addWidget(subtitleLabel);
  }
  row->addLayout(texts, 1);
  if (!trailing.isEmpty()) row->addWidget(new QLabel(trailing, this));
  auto* divider = new QFrame(this);
  divider->setFrameShape(QFrame::VLine);
  divider->setFixedHeight(32);
  row->addWidget(divider);
  switch_ = new QCheckBox(this);
  switch_->setProperty("vireoSwitch", true);
  switch_->setChecked(value);
  row->addWidget(switch_);
  // Connected after setChecked(), so the starting value emits no toggled().
  connect(switch_, &QCheckBox::toggled, this, &AdvancedSwitchListTile::toggled);
  // Repaints the row when the pointer enters or leaves, which paintEvent() needs to keep its
  // underMouse() tint current.
  setAttribute(Qt::WA_Hover);
}

void AdvancedSwitchListTile::setSelected(bool selected) {
  selected_ = selected;
  update();
}

void AdvancedSwitchListTile::mouseReleaseEvent(QMouseEvent* event) {
  // A release outside the row cancels the tap. Clicks that the check box accepts stay with it and
  // do not count as taps.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) Q_EMIT tapped();
}

void AdvancedSwitchListTile::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const ColorScheme& s = VireoTheme::of(this).scheme;
  if (selected_) p.fillRect(rect(), s.secondaryContainer);
  // Drawn after the selection fill, so that hovering also shows on a selected row.
  if (underMouse()) p.fillRect(rect(), stateLayer(s.onSurface, 0.08));
}

}  // namespace quillet
