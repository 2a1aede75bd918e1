/*
 * Turns pointer drags on a selection box into a move, resize or rotation, and paints the box, the
 * lasso and a picture of the selected elements. The manager keeps the box and both drag points in
 * a frame turned back by the box's rotation, so its arithmetic works on an upright rectangle. A
 * drag is started, fed with pointer positions and then read through getTransform(), which computes
 * the result afresh from the start and current points. The same handle positions serve hit testing
 * and drawing, and selectionTransformMatrix() turns a result into a matrix for document
 * coordinates.
 */
#include <application/renderers/foregrounds/rect_selection_foreground.h>

#include <application/helpers/offset_helper.h>

#include <QFont>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace quillet {

namespace {

using Corner = SelectionTransformCorner;
// The order decides ties in cornerHitLocal: of two handles equally far from the pointer, the
// earlier one wins.
constexpr std::array kCorners = {Corner::center,     Corner::topLeft,      Corner::topCenter,
                                 Corner::topRight,   Corner::centerLeft,   Corner::centerRight,
                                 Corner::bottomLeft, Corner::bottomCenter, Corner::bottomRight};

// Left and top edges inside, right and bottom outside, as the toolkit tests.
bool containsHalfOpen(const QRectF& r, QPointF p) {
  return p.x() >= r.left() && p.x() < r.right() && p.y() >= r.top() && p.y() < r.bottom();
}

// The room added on either side so that opposite handles stay at least 80 view units apart. A box
// 20 wide at zoom 1 gets (80 - 20) / 2 = 30 to the left and right; one of 80 or more gets none.
QPointF handleSpacing(const QRectF& rect, double zoom) {
  return {std::max(0.0, (80 / zoom - rect.width()) / 2), std::max(0.0, (80 / zoom - rect.height()) / 2)};
}

// No corner stands for a move and the centre for rotation, so neither counts as resizing.
bool isResizeHandle(std::optional<Corner> corner) { return corner && *corner != Corner::center; }

QColor frameColor(const ColorScheme* colors) {
  if (!colors) return QColor::fromRgba(0xFF448AFF);
  return colors->primaryContainer.isValid() ? colors->primaryContainer : colors->primary;
}

}  // namespace

// With a zoom this gives the handle as drawn and hit, pushed outwards on small boxes; without one
// it gives the true corner, which snapping needs. No corner and the centre share the spot above
// the top edge: for a box 100 high at zoom 2 it lies 60 / 2 = 30 units above.
QPointF selectionHandlePosition(std::optional<Corner> corner, const QRectF& rect, std::optional<double> zoom) {
  const QPointF s = zoom ? handleSpacing(rect, *zoom) : QPointF();
  const double sx = s.x(), sy = s.y();
  const QPointF topCenter(rect.center().x(), rect.top());
  if (!corner || *corner == Corner::center) return topCenter + QPointF(0, zoom ? -(60 / *zoom + sy) : -100);
  switch (*corner) {
    case Corner::topLeft: return {rect.left() - sx, rect.top() - sy};
    case Corner::topCenter: return topCenter + QPointF(0, -sy);
    case Corner::topRight: return {rect.right() + sx, rect.top() - sy};
    case Corner::centerLeft: return QPointF(rect.left() - sx, rect.center().y());
    case Corner::centerRight: return QPointF(rect.right() + sx, rect.center().y());
    case Corner::bottomLeft: return {rect.left() - sx, rect.bottom() + sy};
    case Corner::bottomCenter: return QPointF(rect.center().x(), rect.bottom() + sy);
    case Corner::bottomRight: return {rect.right() + sx, rect.bottom() + sy};
    case Corner::center: break;
  }
  return topCenter;
}

// Scales about the rectangle's top-left corner, then moves; the rotation is left out. With the
// rectangle at (10, 10), scale (2, 1) and position (5, 0), the point (30, 20) goes to (10 + 5 + 20
// * 2, 10 + 10) = (55, 20).
QPointF TransformResult::scalePoint(QPointF point, const QRectF& rect) const {
  const QPointF d = point - rect.topLeft();
  return rect.topLeft() + position + QPointF(d.x() * scaleX, d.y() * scaleY);
}

QRectF TransformResult::scaleRect(const QRectF& rect, const QRectF& reference) const {
  const QPointF a = scalePoint(rect.topLeft(), reference), b = scalePoint(rect.bottomRight(), reference);
  // A negative scale swaps the corners, so they are sorted again to keep width and height from
  // going negative.
  return QRectF(QPointF(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                QPointF(std::max(a.x(), b.x()), std::max(a.y(), b.y())));
}

// The manager ---------------------------------------------------------------------

QPointF RectSelectionForegroundManager::toLocal(QPointF position) const {
  // The turn is about the document's origin, not the box's centre. The box and both drag points
  // are kept in this frame, so pointer positions must pass through here before they are compared
  // with them.
  return OffsetHelper::rotate(position, QPointF(), -boxRotation_);
}

QPointF RectSelectionForegroundManager::toGlobal(QPointF position) const {
  return OffsetHelper::rotate(position, QPointF(), boxRotation_);
}

// The rotation is in radians. No rectangle becomes an empty one, which isValid() refuses. A
// running drag is dropped, while the scale mode stays as it was.
void RectSelectionForegroundManager::select(std::optional<QRectF> rect, double rotation) {
  selectionBox_ = rect.value_or(QRectF(0, 0, 0, 0));
  boxRotation_ = rotation;
  resetTransform();
}

void RectSelectionForegroundManager::resetTransform() {
  invertProportional_ = centerScaling_ = false;
  currentCorner_.reset();
  transformStart_.reset();
  transformCurrent_.reset();
}

// The box and its rotation stay; just the drag state and the scale mode go back to their defaults.
void RectSelectionForegroundManager::reset() {
  resetTransform();
  scaleMode_ = SelectionScaleMode::scale;
}

// A box without width or height cannot be resized, since getTransform() divides by both.
bool RectSelectionForegroundManager::isValid() const {
  return selectionBox_.left() < selectionBox_.right() && selectionBox_.top() < selectionBox_.bottom();
}

bool RectSelectionForegroundManager::isInsideSelection() const {
  return containsHalfOpen(selectionBox_, transformCurrent_.value_or(QPointF()));
}

bool RectSelectionForegroundManager::contains(QPointF position) const {
  return containsHalfOpen(selectionBox_, toLocal(position));
}

// The box in the local frame, widened about its centre to at least 40 view units a side, so a thin
// selection can still be grabbed. At zoom 2 and factor 1 a box of 5 by 100 becomes 20 by 100.
QRectF RectSelectionForegroundManager::getHitRect(double zoom, double factor) const {
  const double h = 40 / zoom * factor;
  const double w = std::max(selectionBox_.width(), h), hh = std::max(selectionBox_.height(), h);
  const QPointF c = selectionBox_.center();
  return QRectF(c.x() - w / 2, c.y() - hh / 2, w, hh);
}

// Takes a point already in the local frame and returns the nearest handle whose square holds it.
// No result means no handle, which the callers treat as the box itself or a miss.
std::optional<Corner> RectSelectionForegroundManager::cornerHitLocal(QPointF p, double zoom, double factor) const {
  if (!isValid()) return std::nullopt;
  const double h = 40 / zoom * factor;
  std::optional<Corner> best;
  double bestDistance = 0;
  // Opposite handles lie at least 80 / zoom apart and the squares are 40 / zoom * factor wide, so
  // one point can be in all of them just when the factor is above 2.
  int hits = 0;
  for (Corner corner : kCorners) {
    if (corner == Corner::center && !rotatable_) continue;
    const QPointF at = selectionHandlePosition(corner, selectionBox_, zoom);
    if (!containsHalfOpen(QRectF(at.x() - h / 2, at.y() - h / 2, h, h), p)) continue;
    ++hits;
    const QPointF d = at - p;
    const double distance = d.x() * d.x() + d.y() * d.y();
    if (!best || distance < bestDistance) best = corner, bestDistance = distance;
  }
  // Every handle under the pointer: the box is tiny on screen, so it acts as a whole.
  if (hits == (rotatable_ ? 9 : 8)) return std::nullopt;
  return best;
}

std::optional<Corner> RectSelectionForegroundManager::getCornerHit(QPointF position, double zoom, double factor) const {
  return cornerHitLocal(toLocal(position), zoom, factor);
}

bool RectSelectionForegroundManager::shouldTransform(QPointF position, double zoom, double factor) const {
  if (!isValid()) return false;
  // The handles are tested as well because they can lie outside the hit rectangle, the rotation
  // handle above all.
  return containsHalfOpen(getHitRect(zoom, factor), toLocal(position)) ||
         getCornerHit(position, zoom, factor).has_value();
}

// On a miss it returns false and leaves the state untouched. Inside the box but on no handle, the
// corner stays empty and the drag is a move.
bool RectSelectionForegroundManager::startTransform(QPointF position, double zoom, double factor) {
  if (!isValid()) return false;
  const auto corner = getCornerHit(position, zoom, factor);
  const QPointF local = toLocal(position);
  if (!containsHalfOpen(getHitRect(zoom, factor), local) && !corner) return false;
  // Both points start equal, so getTransform() gives nothing until the pointer moves.
  transformStart_ = transformCurrent_ = local;
  currentCorner_ = corner;
  return true;
}

void RectSelectionForegroundManager::startTransformWithCorner(std::optional<Corner> corner,
                                                              std::optional<QPointF> position) {
  currentCorner_ = corner;
  // Without a pointer position the drag starts on the true corner, with no zoom passed, which is
  // the same anchor that updateCurrentPosition() snaps.
  const QPointF start = position ? toLocal(*position) : selectionHandlePosition(corner, selectionBox_);
  transformStart_ = transformCurrent_ = start;
}

void RectSelectionForegroundManager::updateCursor(double zoom, double factor, double cameraRotation) {
  viewRotation_ = cameraRotation;
  // The handle is looked up again from the last pointer position, so a call in the middle of a
  // drag can change what is being dragged.
  if (transformCurrent_) currentCorner_ = cornerHitLocal(*transformCurrent_, zoom, factor);
}

void RectSelectionForegroundManager::updateCurrentPosition(QPointF position,
                                                           const std::function<QPointF(QPointF)>& snapPosition) {
  QPointF p = toLocal(position);
  // Before a drag starts this just records the pointer for the cursor. Rotation is not snapped, as
  // it has no corner to place on a grid.
  if (transformStart_ && snapPosition && currentCorner_ != Corner::center) {
    // Snap the dragged corner (or the box's top-left for a move), not the pointer.
    const QPointF anchor =
        currentCorner_ ? selectionHandlePosition(currentCorner_, selectionBox_) : selectionBox_.topLeft();
    // Keeps the gap between pointer and corner. A corner at x 100 grabbed at 103 and pulled to 118
    // is tried at 115; if that snaps to 120, p becomes 103 + 120 - 100 = 123, a drag of 20 that
    // puts the corner on 120.
    const QPointF moved = anchor + p - *transformStart_;
    // Snapping works in document coordinates, so the point is turned there and its result turned
    // back.
    const QPointF snapped = snapPosition(toGlobal(moved));
    p = *transformStart_ + toLocal(snapped) - anchor;
  }
  transformCurrent_ = p;
}

void RectSelectionForegroundManager::updateModifiers(bool centerScaling, bool invertProportional) {
  centerScaling_ = centerScaling;
  invertProportional_ = invertProportional;
}

SelectionScaleMode RectSelectionForegroundManager::toggleTransformMode() {
  scaleMode_ = scaleMode_ == SelectionScaleMode::scale ? SelectionScaleMode::scaleProp : SelectionScaleMode::scale;
  return scaleMode_;
}

// Starts from the plain drag, adapts it to the handle, then applies proportions and lastly scaling
// about the centre. The position is the shift of the box's top-left corner in the local frame, and
// the rotation is in degrees.
std::optional<TransformResult> RectSelectionForegroundManager::getTransform() const {
  if (!transformStart_ || !transformCurrent_ || *transformStart_ == *transformCurrent_) return std::nullopt;
  const QPointF d = *transformCurrent_ - *transformStart_;
  const double dx = d.x(), dy = d.y(), w = selectionBox_.width(), h = selectionBox_.height();
  TransformResult t{d, 0, 1, 1};
  if (currentCorner_) {
    switch (*currentCorner_) {
      // Handles on the left or top move the origin and shrink the box by the same amount, so the
      // opposite side stays put. With w 100 and dx 20 the position is 20 and the scale 0.8, and
      // the right edge stays at 20 + 80 = 100.
      case Corner::topLeft: t = {{dx, dy}, 0, 1 - dx / w, 1 - dy / h}; break;
      case Corner::topCenter: t = {{0, dy}, 0, 1, 1 - dy / h}; break;
      case Corner::topRight: t = {{0, dy}, 0, 1 + dx / w, 1 - dy / h}; break;
      case Corner::centerLeft: t = {{dx, 0}, 0, 1 - dx / w, 1}; break;
      case Corner::centerRight: t = {{0, 0}, 0, 1 + dx / w, 1}; break;
      case Corner::bottomLeft: t = {{dx, 0}, 0, 1 - dx / w, 1 + dy / h}; break;
      case Corner::bottomCenter: t = {{0, 0}, 0, 1, 1 + dy / h}; break;
      case Corner::bottomRight: t = {{0, 0}, 0, 1 + dx / w, 1 + dy / h}; break;
      case Corner::center:
        if (rotatable_) {
          const QPointF c = pivot(), a = *transformCurrent_ - c, b = *transformStart_ - c;
          // The angle between start and current point, seen from the pivot. Crossing the half turn
          // is harmless: from 170 to -170 degrees gives -340, the same turn as 20.
          t = {{0, 0}, (std::atan2(a.y(), a.x()) - std::atan2(b.y(), b.x())) * 180 / std::numbers::pi, 1, 1};
        }
        break;
    }
  }
  // The modifier flips whichever mode is set, so it frees a proportional resize and constrains a
  // free one.
  const bool propMode = (scaleMode_ == SelectionScaleMode::scaleProp) != invertProportional_;
  if (isResizeHandle(currentCorner_) && (forceProportional_ || propMode)) {
    // The scale further from 1 wins: 1.2 and 0.5 give 0.5. On an edge handle the other axis is
    // still 1, so the dragged axis decides.
    const double s = std::abs(t.scaleX - 1) > std::abs(t.scaleY - 1) ? t.scaleX : t.scaleY;
    t.scaleX = t.scaleY = s;
    // The position must be worked out again from the shared scale, or the opposite side would
    // drift. For the top-left handle with w 100 and s 0.5 it is 50, so the right edge stays at
    // 100.
    switch (*currentCorner_) {
      case Corner::topLeft: t.position = {w * (1 - s), h * (1 - s)}; break;
      case Corner::topCenter:
      case Corner::topRight: t.position = {0, h * (1 - s)}; break;
      case Corner::centerLeft:
      case Corner::bottomLeft: t.position = {w * (1 - s), 0}; break;
      default: t.position = {0, 0}; break;
    }
  }
  if (!currentCorner_ && propMode) {
    const double x = t.position.x(), y = t.position.y();
    // A constrained move keeps to the nearest multiple of 45 degrees, and the drag is projected
    // onto that direction. A drag of (10, 8) points at about 39 degrees, snaps to 45 and becomes
    // (9, 9).
    const double theta = std::round(std::atan2(y, x) / (std::numbers::pi / 4)) * (std::numbers::pi / 4);
    const double along = x * std::cos(theta) + y * std::sin(theta);
    t.position = QPointF(std::cos(theta), std::sin(theta)) * along;
  }
  // Both sides move, so the change in scale doubles. With w 100 a scale of 1.2 becomes 1.4 and the
  // position -20, so the box runs from -20 to 120 around the same centre. Coming after the
  // proportional step, it keeps equal scales equal.
  if (centerScaling_ && isResizeHandle(currentCorner_)) {
    t.scaleX = 2 * (t.scaleX - 1) + 1;
    t.scaleY = 2 * (t.scaleY - 1) + 1;
    t.position = {w * (1 - t.scaleX) / 2, h * (1 - t.scaleY) / 2};
  }
  return t;
}

QRectF RectSelectionForegroundManager::getTransformedSelection() const {
  const auto t = getTransform();
  return t ? t->scaleRect(selectionBox_, selectionBox_) : selectionBox_;
}

std::shared_ptr<RectSelectionForegroundRenderer> RectSelectionForegroundManager::renderer() const {
  const QRectF r = getTransformedSelection();
  const QPointF c = r.center();
  // The box is still in the local frame, so its centre is moved to its place in the document while
  // the sides stay upright. The turn itself is handed over separately, in degrees.
  const QRectF placed = r.translated(toGlobal(c) - c);
  // With forced proportions the modifier cannot free a resize, so it does not change the mode
  // shown either.
  const SelectionScaleMode mode = forceProportional_ ? scaleMode_
                                  : ((scaleMode_ == SelectionScaleMode::scaleProp) != invertProportional_)
                                      ? SelectionScaleMode::scaleProp
                                      : SelectionScaleMode::scale;
  return std::make_shared<RectSelectionForegroundRenderer>(
      placed, mode, currentCorner_, rotatable_, transformStart_.has_value(), boxRotation_ * 180 / std::numbers::pi);
}

std::optional<Qt::CursorShape> RectSelectionForegroundManager::cursor() const {
  if (!currentCorner_) return isInsideSelection() ? std::optional(Qt::SizeAllCursor) : std::nullopt;
  double base = 0;
  switch (*currentCorner_) {
    case Corner::center: return Qt::OpenHandCursor;
    case Corner::centerLeft:
    case Corner::centerRight: base = 0; break;
    case Corner::topLeft:
    case Corner::bottomRight: base = std::numbers::pi / 4; break;
    case Corner::topCenter:
    case Corner::bottomCenter: base = std::numbers::pi / 2; break;
    case Corner::topRight:
    case Corner::bottomLeft: base = 3 * std::numbers::pi / 4; break;
  }
  // The handle's direction, turned with the view and the box, is rounded to eighths of a turn. The
  // four shapes repeat every half turn, and k & 3 also wraps negative values. A right handle on a
  // box turned by 90 degrees gives k 2, the vertical cursor.
  const long k = std::lround((base + viewRotation_ + boxRotation_) / (std::numbers::pi / 4));
  static constexpr std::array kShapes = {Qt::SizeHorCursor, Qt::SizeFDiagCursor, Qt::SizeVerCursor,
                                         Qt::SizeBDiagCursor};
  return kShapes[static_cast<std::size_t>(k & 3)];
}

// Renderers -------------------------------------------------------------------------

void RectSelectionForegroundRenderer::build(QPainter& painter, QSizeF viewSize, const CameraTransform& camera,
                                            const ColorScheme* colors) {
  (void)viewSize;
  const double zoom = camera.size, e = 16 / zoom;
  const QRectF r = element().normalized();
  if (r.left() >= r.right() || r.top() >= r.bottom() || boxHidden_) return;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  QPen frame(frameColor(colors), 4 / zoom, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  painter.setPen(frame);
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(r);
  if (scaleMode_) {
    if (rotatable_)
      painter.drawLine(QPointF(r.center().x(), r.top()), selectionHandlePosition(Corner::center, r, zoom));
    const QColor handleColor = QColor::fromRgba(*scaleMode_ == SelectionScaleMode::scale ? 0xFF2196F3 : 0xFFF44336);
    painter.setPen(QPen(handleColor, 2 / zoom, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // Edge handles are drawn only if three handles fit along both sides: at zoom 1 the box must be
    // more than 48 wide and high. This affects drawing alone; cornerHitLocal() still finds them.
    const bool edges = r.width() > 3 * e && r.height() > 3 * e;
    for (Corner corner : kCorners) {
      const bool edge = corner == Corner::topCenter || corner == Corner::centerLeft || corner == Corner::centerRight ||
                        corner == Corner::bottomCenter;
      if ((edge && !edges) || (corner == Corner::center && !rotatable_)) continue;
      painter.setBrush(corner == currentCorner_ ? QBrush(handleColor) : QBrush(Qt::NoBrush));
      const QPointF at = selectionHandlePosition(corner, r, zoom);
      if (corner == Corner::center)
        painter.drawEllipse(at, e / 1.5, e / 1.5);
      else
        painter.drawRect(QRectF(at.x() - e / 2, at.y() - e / 2, e, e));
    }
    // An open lock for free scaling, a closed one for proportional.
    const bool prop = *scaleMode_ == SelectionScaleMode::scaleProp;
    // Font pixel sizes are whole numbers, so the glyph is set at its size on screen, 2 * 16 = 32,
    // and the painter is scaled by 1 / zoom. A size in document units would round badly at a high
    // zoom.
    QFont font(prop ? QStringLiteral("PhosphorFill") : QStringLiteral("PhosphorLight"));
    font.setPixelSize(std::max(1, int(std::lround(2 * e * zoom))));
    painter.save();
    painter.translate(r.center());
    painter.scale(1 / zoom, 1 / zoom);
    painter.setFont(font);
    painter.setPen(handleColor);
    const QString glyph(QChar(char16_t(prop ? 58106 : 58118)));
    const double side = 2 * e * zoom;
    painter.drawText(QRectF(-side, -side, 2 * side, 2 * side), Qt::AlignCenter, glyph);
    painter.restore();
  }
  painter.restore();
}

void LassoSelectionForegroundRenderer::build(QPainter& painter, QSizeF viewSize, const CameraTransform& camera,
                                             const ColorScheme* colors) {
  (void)viewSize;
  // The renderer's own scheme goes before the one passed in; with neither, frameColor() supplies a
  // fixed colour.
  const ColorScheme* scheme = scheme_ ? &*scheme_ : colors;
  const QColor c = frameColor(scheme);
  if (element().empty()) return;
  QPainterPath path;
  path.moveTo(element().front());
  for (std::size_t i = 1; i < element().size(); ++i) path.lineTo(element()[i]);
  path.closeSubpath();
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  QColor fill = c;
  fill.setAlphaF(0.2f);
  painter.fillPath(path, fill);
  painter.strokePath(path, QPen(c, 4 / camera.size, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.restore();
}

}  // namespace quillet

namespace quillet {

namespace {

// Keeps the picture of a huge selection at a size the machine can hold.
constexpr double kMaxPictureSide = 4096;

}  // namespace

// QTransform products apply the left factor first: turn into the box's frame, scale and move,
// rotate, then turn back. The box rotation is in radians, the result's own rotation in degrees.
QTransform selectionTransformMatrix(const TransformResult& t, const QRectF& box, double boxRotation) {
  const QPointF tl = box.topLeft();
  // The rotation comes after the scaling, so it needs the centre where scaling leaves it. A box of
  // 100 by 50 at the origin with scaleX 2 has its centre moved from (50, 25) to (100, 25).
  const QPointF newCenter = t.scalePoint(box.center(), box);
  const QTransform scale = QTransform::fromTranslate(-tl.x(), -tl.y()) * QTransform::fromScale(t.scaleX, t.scaleY) *
                           QTransform::fromTranslate(tl.x() + t.position.x(), tl.y() + t.position.y());
  const QTransform turn = QTransform::fromTranslate(-newCenter.x(), -newCenter.y()) *
                          QTransform().rotateRadians(t.rotation * std::numbers::pi / 180) *
                          QTransform::fromTranslate(newCenter.x(), newCenter.y());
  return QTransform().rotateRadians(-boxRotation) * scale * turn * QTransform().rotateRadians(boxRotation);
}

// Paints the renderers once into an image, so that a transform can later be shown without building
// them again. Returns null if none has bounds or their union is empty, which also keeps the
// divisions below from meeting a zero side.
std::shared_ptr<SelectionPictureRenderer> SelectionPictureRenderer::paint(
    const std::vector<std::shared_ptr<RendererBase>>& renderers, const CameraTransform& camera) {
  std::optional<QRectF> bounds;
  for (const auto& renderer : renderers)
    if (const auto r = renderer->expandedRect()) bounds = bounds ? bounds->united(*r) : *r;
  if (!bounds || bounds->isEmpty()) return nullptr;
  double scale = camera.size * camera.pixelRatio;
  // The picture matches the screen's resolution until a side would pass 4096 pixels. Bounds 10000
  // wide at scale 1 are painted at 0.4096.
  scale = std::min({scale, kMaxPictureSide / bounds->width(), kMaxPictureSide / bounds->height()});
  const QSize size(std::max(1, int(std::ceil(bounds->width() * scale))),
                   std::max(1, int(std::ceil(bounds->height() * scale))));
  auto image = std::make_shared<QImage>(size, QImage::Format_ARGB32_Premultiplied);
  image->fill(Qt::transparent);
  {
    // The painter lives in its own block so that it has finished before the image is handed on.
    QPainter painter(image.get());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(scale, scale);
    painter.translate(-bounds->topLeft());
    for (const auto& renderer : renderers) {
      // A true result means the painter's state was saved for this renderer, and it must be
      // restored before the next one draws.
      const bool saved = renderer->transformCanvas(painter);
      renderer->build(painter, QSizeF(size), camera, nullptr);
      if (saved) painter.restore();
    }
  }
  return std::shared_ptr<SelectionPictureRenderer>(
      new SelectionPictureRenderer(std::move(image), *bounds, QTransform()));
}

// The new renderer shares the image, and the transform replaces the old one instead of adding to
// it. A drag should therefore pass its whole transform each time, not the step since the last.
std::shared_ptr<SelectionPictureRenderer> SelectionPictureRenderer::withTransform(const QTransform& transform) const {
  return std::shared_ptr<SelectionPictureRenderer>(new SelectionPictureRenderer(image_, bounds_, transform));
}

void SelectionPictureRenderer::build(QPainter& painter, QSizeF viewSize, const CameraTransform& camera,
                                     const ColorScheme* colors) {
  (void)viewSize, (void)camera, (void)colors;
  painter.save();
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  // Combined with the painter's transform instead of replacing it, so the matrix acts in document
  // coordinates and the camera still applies after it.
  painter.setTransform(transform_, true);
  painter.drawImage(bounds_, *image_);
  painter.restore();
}

}  // namespace quillet
