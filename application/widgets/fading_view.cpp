/*
 * Fades a child widget out once it has been left alone for a delay. The phase goes from visible
 * through fading out to hidden, and setFading() with a changed argument brings it back. Focus,
 * hover and pressed buttons hold the hiding off, and a change to one of them calls scheduleHide(),
 * which decides anew whether the timer runs.
 */
#include <application/widgets/fading_view.h>

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QTimer>
#include <QVBoxLayout>

namespace quillet {

FadingView::FadingView(QWidget* child, int hideDelayMs, int fadeDurationMs, QWidget* parent)
    : QWidget(parent), child_(child), fadeDuration_(fadeDurationMs) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(child_);
  effect_ = new QGraphicsOpacityEffect(child_);
  effect_->setOpacity(1);
  child_->setGraphicsEffect(effect_);
  fade_ = new QPropertyAnimation(effect_, "opacity", this);
  fade_->setEasingCurve(QEasingCurve::InOutCubic);
  connect(fade_, &QPropertyAnimation::finished, this, [this] {
    // The animation also finishes after fading in, which must not hide the child.
    if (phase_ == Phase::fadingOut) setPhase(Phase::hidden);
  });
  hideTimer_ = new QTimer(this);
  hideTimer_->setSingleShot(true);
  hideTimer_->setInterval(hideDelayMs);
  connect(hideTimer_, &QTimer::timeout, this, [this] { setPhase(Phase::fadingOut); });
  setAttribute(Qt::WA_Hover);
  // Presses, releases and focus anywhere inside the child count.
  qApp->installEventFilter(this);
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
    focused_ = now && contains(now);
    scheduleHide();
  });
  scheduleHide();
}

FadingView::~FadingView() {
  qApp->removeEventFilter(this);
  hideTimer_->stop();
}

double FadingView::opacity() const { return effect_->opacity(); }

bool FadingView::isHidePending() const { return hideTimer_->isActive(); }

bool FadingView::contains(QObject* object) const {
  auto* widget = qobject_cast<QWidget*>(object);
  return widget && (widget == this || isAncestorOf(widget));
}

// An unchanged call does nothing, so the delay runs on; a new `value` shows the child again and
// restarts it.
void FadingView::setFading(bool enabled, const QVariant& value) {
  if (enabled == enabled_ && value == value_) return;
  enabled_ = enabled;
  value_ = value;
  setPhase(Phase::visible);
  scheduleHide();
}

// Stopping first makes the delay count from the latest change.
void FadingView::scheduleHide() {
  hideTimer_->stop();
  if (enabled_ && phase_ == Phase::visible && !focused_ && !hovered_ && activePointers_.empty()) hideTimer_->start();
}

void FadingView::setPhase(Phase phase) {
  const Phase before = phase_;
  phase_ = phase;
  const bool faded = phase != Phase::visible;
  // A faded child takes no input and no keyboard focus.
  child_->setAttribute(Qt::WA_TransparentForMouseEvents, faded);
  // clearFocus() runs the focus handler at once. As `phase_` is already set, its scheduleHide()
  // starts no timer.
  if (faded && focused_ && QApplication::focusWidget()) QApplication::focusWidget()->clearFocus();
  child_->setVisible(phase != Phase::hidden);
  if (phase == Phase::hidden) return;
  const double target = faded ? 0 : 1;
  if (before == phase && fade_->state() == QAbstractAnimation::Running) return;
  fade_->stop();
  fade_->setDuration(fadeDuration_);
  // Starts from the present opacity: a fade-out interrupted at 0.4 runs from 0.4 to 1 without a
  // jump.
  fade_->setStartValue(effect_->opacity());
  fade_->setEndValue(target);
  fade_->start();
}

void FadingView::releasePointer(int id) {
  activePointers_.erase(id);
  scheduleHide();
}

bool FadingView::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::HoverEnter:
    case QEvent::HoverLeave:
      if (watched == this) {
        hovered_ = event->type() == QEvent::HoverEnter;
        scheduleHide();
      }
      break;
    case QEvent::MouseButtonPress:
      if (contains(watched) && phase_ == Phase::visible) {
        activePointers_.insert(int(static_cast<QMouseEvent*>(event)->button()));
        scheduleHide();
      }
      break;
    case QEvent::MouseButtonRelease:
      // The release counts wherever it happens, since a button pressed inside may be let go
      // outside; otherwise its id would block hiding.
      if (activePointers_.count(int(static_cast<QMouseEvent*>(event)->button()))) {
        releasePointer(int(static_cast<QMouseEvent*>(event)->button()));
      }
      break;
    default: break;
  }
  // The base returns false, so the events watched across the application go on to their receivers.
  return QWidget::eventFilter(watched, event);
}

}  // namespace quillet
