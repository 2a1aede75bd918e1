/*
 * Paints a clickable picture card by hand. The constructor decodes the thumbnail once, ending with
 * a picture, a broken flag or neither, and paintEvent picks what to draw from that state before
 * laying the name on top. The 16:9 shape is computed twice: heightForWidth asks the layout for it,
 * and paintEvent fits it again into whatever rectangle the layout really gave. Hover changes set a
 * flag and request a repaint.
 */
#include <application/views/files/asset_card.h>

#include <material_vireo/look/vireo_theme.h>

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace quillet {

namespace {

constexpr int kCardRadius = 12;
// The thumbnail is laid out this wide and cut to the card.
constexpr int kCardLayoutWidth = 640;

}  // namespace

AssetCard::AssetCard(const QString& name, const QString& metadataName, const std::optional<QByteArray>& thumbnail,
                     QWidget* parent)
    : QAbstractButton(parent), label_(metadataName.isEmpty() ? name : metadataName) {
  setObjectName(QStringLiteral("assetCard"));
  setCursor(Qt::PointingHandCursor);
  setText(label_);
  // A missing or empty thumbnail is not an error: the card stays plain, without the mark. Data
  // that does not decode sets broken_.
  if (thumbnail && !thumbnail->isEmpty()) {
    QPixmap pixmap;
    if (pixmap.loadFromData(*thumbnail) && !pixmap.isNull()) {
      // The width alone is fixed, so the picture keeps its own proportions: 1280x1024 becomes
      // 640x512. Cutting to 16:9 waits until painting, when the card's size is known.
      picture_ = pixmap.scaledToWidth(kCardLayoutWidth, Qt::SmoothTransformation);
    } else {
      broken_ = true;
    }
  }
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  // Without this flag layouts would not ask heightForWidth.
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

void AssetCard::setMaximumCardHeight(int height) {
  maximumCardHeight_ = height;
  setMaximumHeight(height);
  updateGeometry();
}

QSize AssetCard::sizeHint() const {
  // With no maximum set this gives 213x120; a maximum of 90 gives 160x90.
  const int height = std::min(maximumCardHeight_, 120);
  return QSize(height * 16 / 9, height);
}

int AssetCard::heightForWidth(int width) const { return std::min(maximumCardHeight_, width * 9 / 16); }

void AssetCard::paintEvent(QPaintEvent*) {
  const ColorScheme& scheme = VireoTheme::of(this).scheme;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // 16:9 inside what the layout gave, centred.
  QRect card = rect();
  // Compares the proportions by cross-multiplying, without rounding. A 400x180 area is too wide
  // (3600 > 2880), so the card becomes 320x180 with 40 free on each side; 160x200 becomes 160x90.
  if (card.width() * 9 > card.height() * 16) {
    card.setWidth(card.height() * 16 / 9);
  } else {
    card.setHeight(card.width() * 9 / 16);
  }
  card.moveCenter(rect().center());
  QPainterPath shape;
  shape.addRoundedRect(card, kCardRadius, kCardRadius);
  painter.fillPath(shape, hovered_ || isDown() ? scheme.surfaceContainerHigh : scheme.surfaceContainer);
  painter.setClipPath(shape);
  if (!picture_.isNull()) {
    const QPixmap covered = picture_.scaled(card.size(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    // The scaled picture covers the card and overhangs in one direction at most; half of the
    // excess is skipped at each end. For a 320x180 card, 640x512 scales to 320x256 and loses 38
    // rows at the top and at the bottom.
    const QPoint from((covered.width() - card.width()) / 2, (covered.height() - card.height()) / 2);
    painter.drawPixmap(card.topLeft(), covered, QRect(from, card.size()));
  } else if (broken_) {
    painter.setPen(QPen(scheme.error, 2));
    const QRect mark(card.center() - QPoint(10, 10), QSize(20, 20));
    painter.drawEllipse(mark);
    painter.drawLine(mark.center() + QPoint(0, -5), mark.center() + QPoint(0, 2));
    painter.drawPoint(mark.center() + QPoint(0, 6));
  }
  if (!label_.isEmpty()) {
    const QFontMetrics metrics(font());
    // The 24 is 6 of gap on each side plus 12 of padding inside the box. On a card 320 wide the
    // text gets at most 296 and the box 308, ending 6 before the right edge.
    const QString shown = metrics.elidedText(label_, Qt::ElideRight, card.width() - 24);
    const QRect box(card.left() + 6, card.bottom() - metrics.height() - 12, metrics.horizontalAdvance(shown) + 12,
                    metrics.height() + 6);
    QColor shade = scheme.surface;
    shade.setAlpha(190);
    QPainterPath boxPath;
    boxPath.addRoundedRect(box, 6, 6);
    painter.fillPath(boxPath, shade);
    painter.setPen(scheme.onSurface);
    painter.drawText(box, Qt::AlignCenter, shown);
  }
  if (hasFocus()) {
    // The outline is centred on the card's edge, so the clip would cut away its outer half.
    painter.setClipping(false);
    painter.setPen(QPen(scheme.primary, 2));
    painter.drawPath(shape);
  }
}

void AssetCard::enterEvent(QEnterEvent* event) {
  hovered_ = true;
  update();
  QAbstractButton::enterEvent(event);
}

void AssetCard::leaveEvent(QEvent* event) {
  hovered_ = false;
  update();
  QAbstractButton::leaveEvent(event);
}

}  // namespace quillet
