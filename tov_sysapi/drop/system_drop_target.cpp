/*
 * Turns the plug-in's drag events into hover highlights and asynchronous drop handling for widgets
 * that opted in. An event arrives through the channel handler that the registry installs, is
 * parsed and goes to handle, which looks up the widget under the pointer and either marks its
 * target hovered or hands it the items. A target then runs its handler as a detached coroutine and
 * counts as busy until that ends. Registry and target both record the hover, so the two must
 * change together.
 */
#include <tov_sysapi/drop/system_drop_target.h>

#include <tov_sysapi/channel/method_channel.h>
#include <tov_sysapi/channel/sysapi_protocol.h>

#include <async_state/async/detach.h>
#include <async_state/core/failure.h>
#include <material_vireo/look/vireo_theme.h>

#include <QEvent>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <algorithm>

namespace quillet {

// The tint over a hovered or receiving target, with a busy arc while it
// receives; it takes no pointer input.
class DropHighlight : public QWidget {
 public:
  explicit DropHighlight(QWidget* area) : QWidget(area) {
    // childAt skips widgets with this attribute, so the overlay, raised above its siblings, does
    // not hide the widget that targetAt looks for.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setObjectName(QStringLiteral("systemDropHighlight"));
    spin_.setInterval(40);
    QObject::connect(&spin_, &QTimer::timeout, this, [this] {
      angle_ = (angle_ + 12) % 360;
      update();
    });
    hide();
  }
  // Takes the complete state on each call. The geometry is set afresh here because the event
  // filter follows the area's resizes only while the overlay is visible.
  void show(bool hovered, bool receiving) {
    receiving_ = receiving;
    if (receiving) spin_.start(); else spin_.stop();
    setGeometry(parentWidget()->rect());
    setVisible(hovered || receiving);
    if (isVisible()) raise();
    update();
  }
  bool receiving() const { return receiving_; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    QColor primary = VireoTheme::of(this).scheme.primary;
    QColor tint = primary;
    tint.setAlphaF(0.08f);
    painter.fillRect(rect(), tint);
    painter.setPen(QPen(primary, 2));
    painter.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
    if (receiving_) {
      painter.setRenderHint(QPainter::Antialiasing);
      painter.setPen(QPen(primary, 4, Qt::SolidLine, Qt::RoundCap));
      const QRectF arc(width() / 2.0 - 20, height() / 2.0 - 20, 40, 40);
      // Qt counts arc angles in sixteenths of a degree, counter-clockwise, so the negated start
      // turns the arc clockwise; the span of 270 degrees leaves a quarter open.
      painter.drawArc(arc, -angle_ * 16, 270 * 16);
    }
  }

 private:
  QTimer spin_;
  int angle_ = 0;
  bool receiving_ = false;
};

// The targets of the process and the one subscription to the plug-in's
// drop events: the handler exists, and the plug-in sends, only while at
// least one target is enabled.
class DropTargetRegistry {
 public:
  static DropTargetRegistry& instance() {
    static DropTargetRegistry registry;
    return registry;
  }

  void add(SystemDropTarget* target) {
    if (std::find(targets_.begin(), targets_.end(), target) != targets_.end()) return;
    targets_.push_back(target);
    if (targets_.size() == 1) listen(true);
  }

  // Clears the hover flag directly, without a repaint; setEnabled redraws the highlight after this
  // returns. A target that was never enabled also comes here from its destructor, and the early
  // return keeps it from switching the subscription off.
  void remove(SystemDropTarget* target) {
    if (hovered_ == target) {
      hovered_ = nullptr;
      target->hovered_ = false;
    }
    const auto found = std::find(targets_.begin(), targets_.end(), target);
    if (found == targets_.end()) return;
    targets_.erase(found);
    if (targets_.empty()) listen(false);
  }

  void handle(const SystemDropEvent& event) {
    if (event.phase == SystemDropPhase::exit) {
      setHovered(nullptr);
      return;
    }
    if (targets_.empty()) return;
    // The view the plug-in reports for: the window of the targets (the
    // first one's when several windows have targets).
    QWidget* view = targets_.front()->area()->window();
    SystemDropTarget* found = targetAt(view, event.position);
    if (event.phase == SystemDropPhase::hover) {
      setHovered(found);
      return;
    }
    setHovered(nullptr);
    if (!found) return;
    // mapFrom gets whole pixels here, so the rounding remainder is added back: x = 10.6 in an area
    // starting at 4 gives 11 - 4 = 7, then 7 - 0.4 = 6.6.
    const QPointF local = QPointF(found->area()->mapFrom(view, event.position.toPoint())) +
                          (event.position - event.position.toPoint());
    found->receive({local, event.items});
  }

 private:
  // The innermost enabled, idle target under the point, searched outwards
  // from the widget the point hits; hidden widgets (a covered page) are
  // never hit.
  SystemDropTarget* targetAt(QWidget* view, QPointF position) const {
    QWidget* hit = view->childAt(position.toPoint());
    if (!hit && view->rect().contains(position.toPoint())) hit = view;
    // The climb ends after the view itself. On each widget the target enabled earliest wins; a
    // busy or disabled one is passed over, so an outer target can take the drag instead.
    for (QWidget* widget = hit; widget; widget = widget == view ? nullptr : widget->parentWidget()) {
      for (SystemDropTarget* target : targets_)
        if (target->area() == widget && target->isEnabled() && !target->isReceiving()) return target;
    }
    return nullptr;
  }

  void setHovered(SystemDropTarget* target) {
    if (hovered_ == target) return;
    if (hovered_) hovered_->setHovered(false);
    hovered_ = target;
    if (hovered_) hovered_->setHovered(true);
  }

  void listen(bool on) {
    PlatformMessenger& messenger = PlatformMessenger::instance();
    if (on)
      messenger.setHandler(
          sysapi::kDropChannel,
          [](const MethodCall& call, MethodResultPtr result) {
            if (call.method == sysapi::kDropEvent && isChannelMap(call.arguments)) {
              try {
                SystemDropTarget::handleEvent(SystemDropEvent::fromMap(call.arguments.toMap()));
              } catch (const std::invalid_argument& error) {
                // The plug-in does not wait for the answer; the event is dropped.
                result->error(QStringLiteral("invalid_drop_event"), QString::fromUtf8(error.what()));
                return;
              }
            }
            result->success();
          },
          ChannelSide::application);
    else
      messenger.setHandler(sysapi::kDropChannel, nullptr, ChannelSide::application);
    detach(tellPlugin(on), QStringLiteral("Switching drop events"));
  }

  static QCoro::Task<> tellPlugin(bool on) {
    try {
      auto telling = PlatformMessenger::instance().invoke(sysapi::kDropChannel, sysapi::kSetEnabled, on);
      co_await telling;
    } catch (const MissingPluginException&) {
      // Without the plug-in drops simply never arrive.
    }
  }

  // Not owned; each target takes itself out in its destructor, so no pointer here outlives its
  // target.
  std::vector<SystemDropTarget*> targets_;
  SystemDropTarget* hovered_ = nullptr;
};

void SystemDropTarget::handleEvent(const SystemDropEvent& event) { DropTargetRegistry::instance().handle(event); }

SystemDropTarget::SystemDropTarget(QWidget* area, DropHandler onDrop, ErrorHandler onError)
    : QObject(area), area_(area), onDrop_(std::move(onDrop)), onError_(std::move(onError)) {
  highlight_ = new DropHighlight(area);
  area->installEventFilter(this);
}

SystemDropTarget::~SystemDropTarget() { DropTargetRegistry::instance().remove(this); }

bool SystemDropTarget::eventFilter(QObject* watched, QEvent* event) {
  if (watched == area_ && event->type() == QEvent::Resize && highlight_->isVisible())
    highlight_->setGeometry(area_->rect());
  return false;
}

// Disabling does not stop a handler that is already running: receiving_ stays set and the
// highlight stays visible until receiveDrop clears it.
void SystemDropTarget::setEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  if (enabled)
    DropTargetRegistry::instance().add(this);
  else
    DropTargetRegistry::instance().remove(this);
  highlight_->show(hovered_, receiving_);
}

void SystemDropTarget::setHovered(bool hovered) {
  if (hovered_ == hovered) return;
  hovered_ = hovered;
  highlight_->show(hovered_, receiving_);
}

void SystemDropTarget::setReceiving(bool receiving) {
  receiving_ = receiving;
  highlight_->show(hovered_, receiving_);
}

void SystemDropTarget::report(std::exception_ptr error) {
  if (onError_)
    onError_(std::move(error));
  else
    handleFailure(QStringLiteral("while receiving dropped content"), error, FailurePolicy::LogOnly);
}

// Works through a QPointer because the target can be destroyed while the handler is suspended. A
// failure is stored first, so that success and failure share the same steps below.
QCoro::Task<> receiveDrop(QPointer<SystemDropTarget> target, SystemDropDetails details) {
  std::exception_ptr error;
  try {
    auto dropping = target->onDrop_(std::move(details));
    co_await dropping;
  } catch (...) {
    error = std::current_exception();
  }
  if (!target) {
    if (error) handleFailure(QStringLiteral("while receiving dropped content"), error, FailurePolicy::LogOnly);
    co_return;
  }
  if (error) target->report(error);
  // Checked again because the error handler called by report may have destroyed the target.
  if (target) target->setReceiving(false);
}

// The busy flag is set before the coroutine starts: a handler that finishes without suspending
// clears it at once, and setting it afterwards would leave the target busy for good.
void SystemDropTarget::receive(SystemDropDetails details) {
  if (receiving_ || !enabled_ || !onDrop_) return;
  setReceiving(true);
  detach(receiveDrop(QPointer<SystemDropTarget>(this), std::move(details)), QStringLiteral("Receiving a drop"));
}

}  // namespace quillet
