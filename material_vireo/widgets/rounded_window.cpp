/*
 * Keeps a widget's mask a rounded rectangle through an event filter that recomputes it on show and
 * resize. The filter is a child of the window and dies with it; its object name lets a later call
 * find it and change the radius instead of adding a second one.
 */
#include <material_vireo/widgets/rounded_window.h>

#include <QEvent>
#include <QPainterPath>
#include <QRegion>
#include <QWidget>

namespace quillet {

namespace {

class RoundedWindowFilter : public QObject {
 public:
  RoundedWindowFilter(QWidget* window, int radius) : QObject(window), radius_(radius) {
    setObjectName(QStringLiteral("roundedWindowFilter"));
  }

  void apply(QWidget* window) const {
    // A radius of 0 or less gives the window back its full rectangle.
    if (radius_ <= 0) {
      window->clearMask();
      return;
    }
    QPainterPath path;
    path.addRoundedRect(QRectF(window->rect()), radius_, radius_);
    window->setMask(QRegion(path.toFillPolygon().toPolygon()));
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Resize || event->type() == QEvent::Show) apply(static_cast<QWidget*>(watched));
    return false;
  }

  int radius_;
};

}  // namespace

void roundWindowCorners(QWidget* window, int radius) {
  if (!window) return;
  // The filter class has no Q_OBJECT, so it is found by name as a plain QObject and then cast.
  auto* filter = dynamic_cast<RoundedWindowFilter*>(
      window->findChild<QObject*>(QStringLiteral("roundedWindowFilter"), Qt::FindDirectChildrenOnly));
  if (filter) {
    filter->radius_ = radius;
  } else {
    filter = new RoundedWindowFilter(window, radius);
    window->installEventFilter(filter);
  }
  filter->apply(window);
}

}  // namespace quillet
