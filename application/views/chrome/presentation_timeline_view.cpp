/*
 * Paints a track as ticks on a horizontal strip and turns pointer, wheel, key and accessibility
 * input into a chosen frame or a new view of the strip. Choosing runs through choose, which only
 * reports the frame to the callback; the play head moves when the owner answers with setTrack.
 * Scrolling and zooming stay local in zoom_ and position_. geometry() bundles these with the
 * duration and the inner width, so painting and hit testing share one mapping, which counts from
 * inside the padding.
 */
#include <application/views/chrome/presentation_timeline_view.h>

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace quillet {

namespace {

constexpr double kPadding = 2;
// A press that moves further than this scrolls instead of choosing.
constexpr double kDragSlop = 4;

// The strip as a slider: its value is the frame; increase and decrease step it.
class TimelineAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
 public:
  explicit TimelineAccessible(PresentationTimelineView* view) : QAccessibleWidget(view, QAccessible::Slider) {}

  // Without this, assistive tools asking for the value interface would get the base class's answer
  // and not reach the methods below.
  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }
  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Value) return QString::number(view()->frame());
    return QAccessibleWidget::text(t);
  }
  QStringList actionNames() const override {
    return {increaseAction(), decreaseAction(), setFocusAction()};
  }
  void doAction(const QString& name) override {
    if (name == increaseAction()) return view()->choose(view()->frame() + 1);
    if (name == decreaseAction()) return view()->choose(view()->frame() - 1);
    QAccessibleWidget::doAction(name);
  }
  QVariant currentValue() const override { return qlonglong(view()->frame()); }
  void setCurrentValue(const QVariant& value) override { view()->choose(value.toLongLong()); }
  QVariant maximumValue() const override { return qlonglong(std::max<std::int64_t>(view()->duration(), 0)); }
  QVariant minimumValue() const override { return qlonglong(0); }
  QVariant minimumStepSize() const override { return qlonglong(1); }

 private:
  PresentationTimelineView* view() const { return static_cast<PresentationTimelineView*>(widget()); }
};

// Other classes get null, so that Qt can go on to the remaining factories for them.
QAccessibleInterface* timelineAccessible(const QString& className, QObject* object) {
  if (className != QLatin1String("quillet::PresentationTimelineView")) return nullptr;
  auto* view = qobject_cast<PresentationTimelineView*>(object);
  return view ? new TimelineAccessible(view) : nullptr;
}

}  // namespace

double PresentationTimelineGeometry::clampZoom(double zoom) { return std::clamp(zoom, 0.05, 1000.0); }

// A fitted track of 100 frames on 250 pixels gets 2.5 pixels per frame. A track of no length uses
// 1 to avoid dividing by zero, and the lower clamp of 0.05 keeps frameAt and scrolled from doing
// so.
double PresentationTimelineGeometry::effectiveZoom() const {
  if (zoom) return clampZoom(*zoom);
  return clampZoom(duration < 1 ? 1.0 : width / double(duration));
}

// With 100 frames at 4 pixels each and a width of 250, the content is 400 wide and the position
// may run from -150 to 0. Content that fits is pinned to 0, which also keeps the clamp's lower
// bound below its upper one.
double PresentationTimelineGeometry::clampPosition(double value, double z) const {
  const double content = double(duration) * z;
  if (content <= width) return 0;
  return std::clamp(value, width - content, 0.0);
}

std::int64_t PresentationTimelineGeometry::frameAt(double x) const {
  const double frame = std::round((x - effectivePosition()) / effectiveZoom());
  return std::clamp<std::int64_t>(std::int64_t(frame), 0, std::max<std::int64_t>(duration, 0));
}

PresentationTimelineGeometry PresentationTimelineGeometry::scrolled(double delta, double pointerX) const {
  if (delta == 0) return *this;
  const double z = effectiveZoom(), p = effectivePosition();
  PresentationTimelineGeometry next = *this;
  // A delta of -120 at 2 pixels per frame gives 2.24. Deltas of 1000 or more would reach zero or
  // below and are held at 0.05.
  const double zoomed = clampZoom((1 - delta / 1000) * z);
  // The fractional frame under the pointer; putting it back at pointerX after zooming keeps it
  // still, unless the clamp at an end moves it.
  const double anchor = (pointerX - p) / z;
  next.zoom = zoomed;
  next.position = clampPosition(pointerX - anchor * zoomed, zoomed);
  return next;
}

PresentationTimelineView::PresentationTimelineView(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("presentationTimeline"));
  setAccessibleName(QStringLiteral("presentationTimelineSemantics"));
  setFixedHeight(50);
  setMinimumWidth(150);
  setFocusPolicy(Qt::StrongFocus);
  static const bool installed = [] {
    QAccessible::installFactory(timelineAccessible);
    return true;
  }();
  (void)installed;
}

void PresentationTimelineView::setTrack(std::vector<std::int64_t> keyFrames, std::vector<std::int64_t> slideFrames,
                                        std::int64_t frame, std::int64_t duration) {
  // A new length fits the track again; other changes keep the view.
  if (duration != duration_) {
    zoom_.reset();
    position_ = 0;
  }
  // paintEvent needs both lists ascending: it searches the slides by bisection and thins ticks by
  // the distance from the last one drawn.
  std::sort(keyFrames.begin(), keyFrames.end());
  std::sort(slideFrames.begin(), slideFrames.end());
  keyFrames_ = std::move(keyFrames);
  slideFrames_ = std::move(slideFrames);
  const bool moved = frame != frame_;
  frame_ = frame;
  duration_ = duration;
  // Sent after frame and duration are stored, so a tool that reads the view back in answer gets
  // the new values.
  if (moved && QAccessible::isActive()) {
    QAccessibleValueChangeEvent event(this, qlonglong(frame_));
    QAccessible::updateAccessibility(&event);
  }
  update();
}

QRectF PresentationTimelineView::inner() const {
  return QRectF(rect()).adjusted(kPadding, kPadding, -kPadding, -kPadding);
}

PresentationTimelineGeometry PresentationTimelineView::geometry() const {
  return PresentationTimelineGeometry{.duration = duration_, .width = inner().width(), .zoom = zoom_,
                                      .position = position_};
}

void PresentationTimelineView::choose(std::int64_t frame) {
  frame = std::clamp<std::int64_t>(frame, 0, std::max<std::int64_t>(duration_, 0));
  if (onFrameChanged_) onFrameChanged_(frame);
}

void PresentationTimelineView::paintEvent(QPaintEvent* event) {
  (void)event;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QPalette& colors = palette();
  QColor border = colors.color(QPalette::WindowText);
  border.setAlphaF(0.2);
  QPainterPath outline;
  outline.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
  painter.fillPath(outline, colors.color(QPalette::Base));
  painter.setPen(QPen(border, 1));
  painter.drawPath(outline);

  const QRectF area = inner();
  painter.setClipRect(area);
  painter.translate(area.topLeft());
  const double w = area.width(), h = area.height();
  const PresentationTimelineGeometry g = geometry();
  const double z = g.effectiveZoom(), p = g.effectivePosition();
  const QColor primary = colors.color(QPalette::Highlight);
  QColor key = colors.color(QPalette::Text);
  key.setAlphaF(0.75);
  const QColor slide = QColor::fromRgba(0xFF7D5260);

  // At 0.5 pixels per frame and a spacing of 2, frames 0, 1, 2, 3 and 4 leave ticks for 0 and 4
  // only. Keys that are also slides are skipped, as the taller slide tick stands there.
  auto ticks = [&](const std::vector<std::int64_t>& frames, double spacing, double top, double width, QColor color,
                   const std::vector<std::int64_t>* skip) {
    std::optional<double> last;
    painter.setPen(QPen(color, width));
    for (std::int64_t frame : frames) {
      if (skip && std::binary_search(skip->begin(), skip->end(), frame)) continue;
      const double x = double(frame) * z + p;
      if (x < 0 || x > w || (last && x - *last < spacing)) continue;
      painter.drawLine(QPointF(x, top * h), QPointF(x, h));
      last = x;
    }
  };
  ticks(keyFrames_, 2, 0.58, 1, key, &slideFrames_);
  ticks(slideFrames_, 4, 0.18, 2, slide, nullptr);
  const double head = double(frame_) * z + p;
  painter.setPen(QPen(primary, 2));
  painter.drawLine(QPointF(head, 0), QPointF(head, h));
}

void PresentationTimelineView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  pressX_ = event->position().x();
  dragged_ = false;
}

void PresentationTimelineView::mouseMoveEvent(QMouseEvent* event) {
  if (!pressX_) return;
  const double dx = event->position().x() - *pressX_;
  if (!dragged_ && std::abs(dx) < kDragSlop) return;
  dragged_ = true;
  const PresentationTimelineGeometry g = geometry();
  // Starts from the effective position, as the stored one may lie outside the range after a
  // resize.
  position_ = g.clampPosition(g.effectivePosition() + dx, g.effectiveZoom());
  zoom_ = g.zoom;
  // The next move counts from here, so dx is a step and not the whole distance.
  pressX_ = event->position().x();
  update();
}

void PresentationTimelineView::mouseReleaseEvent(QMouseEvent* event) {
  if (!pressX_) return;
  const bool tap = !dragged_;
  pressX_.reset();
  dragged_ = false;
  if (tap) choose(geometry().frameAt(event->position().x() - kPadding));
}

void PresentationTimelineView::mouseDoubleClickEvent(QMouseEvent* event) {
  (void)event;
  // The second press of a double click arrives here and leaves pressX_ empty, so its release
  // chooses no frame.
  zoom_.reset();
  position_ = 0;
  update();
}

void PresentationTimelineView::wheelEvent(QWheelEvent* event) {
  const QPoint delta = event->angleDelta();
  // Up or left is a negative delta here, which zooms in.
  const double d = -double(delta.x() + delta.y());
  // Accepted even when nothing changes, so an enclosing scroll area does not scroll instead.
  event->accept();
  if (d == 0) return;
  const PresentationTimelineGeometry next = geometry().scrolled(d, event->position().x() - kPadding);
  zoom_ = next.zoom;
  position_ = next.position;
  update();
}

void PresentationTimelineView::keyPressEvent(QKeyEvent* event) {
  // The slider's increase and decrease actions.
  if (event->key() == Qt::Key_Right || event->key() == Qt::Key_Up) return choose(frame_ + 1);
  if (event->key() == Qt::Key_Left || event->key() == Qt::Key_Down) return choose(frame_ - 1);
  QWidget::keyPressEvent(event);
}

}  // namespace quillet
