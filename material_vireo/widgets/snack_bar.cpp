/*
 * Shows short messages one at a time at the bottom of an area. showSnackBar finds a host between
 * the widget and its window, or creates one, and queues the message; showNext takes the front one,
 * builds a SnackBar, places it and starts its timer. The timer, the action button or a caller ends
 * it through dismiss, which clears current_ and calls showNext again. The host also filters the
 * area's events, to start waiting messages when it shows and to keep the bar placed and on top.
 */
#include <material_vireo/widgets/snack_bar.h>

#include <material_vireo/look/material_style.h>
#include <material_vireo/look/vireo_theme.h>

#include <async_state/time/scheduler.h>
#include <async_state/time/timer_scheduler.h>

#include <QAbstractButton>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOption>

#include <algorithm>
#include <utility>

namespace quillet {

namespace {

constexpr int kMargin = 12;  // from the area's edges
constexpr int kMinWidth = 344;
constexpr int kMaxWidth = 672;
constexpr int kMinHeight = 48;
constexpr double kCornerRadius = 4;

// The action: a text button in the inverse primary colour, as the inverse
// surface needs; the kit's own text buttons are drawn for the plain surface.
class SnackBarAction final : public QAbstractButton {
 public:
  SnackBarAction(const QString& label, QWidget* parent) : QAbstractButton(parent) {
    setText(label);
    setFont(VireoTheme::of(parent).font(TextStyle::labelLarge));
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::TabFocus);
  }

  // Leaves 12 pixels on each side of the centred text.
  QSize sizeHint() const override { return {fontMetrics().horizontalAdvance(text()) + 24, 40}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    const ColorScheme& s = VireoTheme::of(this).scheme;
    QPainter painter(this);
    QStyleOptionButton option;
    option.initFrom(this);
    // initFrom does not cover the pressed state of a button, so it is added by hand.
    if (isDown()) option.state |= QStyle::State_Sunken;
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    MaterialStyle::paintStateLayer(&painter, shape, s.inversePrimary, &option, isDown());
    painter.setPen(s.inversePrimary);
    painter.drawText(rect(), Qt::AlignCenter, text());
  }
};

}  // namespace

SnackBar::SnackBar(const SnackBarMessage& message, QWidget* parent) : QWidget(parent), message_(message) {
  setObjectName(QStringLiteral("vireoSnackBar"));
  const VireoTheme& theme = VireoTheme::of(parent);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(16, 4, message.actionLabel.isEmpty() ? 16 : 8, 4);
  row->setSpacing(8);
  if (!message.leading.isNull()) {
    auto* leading = new QLabel(this);
    leading->setPixmap(message.leading);
    row->addWidget(leading);
  }
  label_ = new QLabel(message.text, this);
  label_->setFont(theme.font(TextStyle::bodyMedium));
  label_->setWordWrap(true);
  label_->setContentsMargins(0, 10, 0, 10);
  label_->setAlignment(message.centerText ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter);
  QPalette palette = label_->palette();
  palette.setColor(QPalette::WindowText, theme.scheme.onInverseSurface);
  label_->setPalette(palette);
  row->addWidget(label_, 1);
  if (!message.actionLabel.isEmpty()) {
    action_ = new SnackBarAction(message.actionLabel, this);
    connect(action_, &QAbstractButton::clicked, this, &SnackBar::actionTriggered);
    row->addWidget(action_);
  }
  setAccessibleName(message.text);
}

QString SnackBar::text() const { return label_->text(); }

// A fixed width comes before a share, and a share before the text's own width; the result is cut
// to the room between the margins. In an area 400 wide the room is 376, so a short text gets 344
// and starts at x 28; in one 300 wide the bar shrinks to 276.
void SnackBar::placeIn(const QSize& area) {
  const int room = std::max(0, area.width() - 2 * kMargin);
  int width = 0;
  if (message_.width > 0) {
    width = message_.width;
  } else if (message_.widthShare > 0) {
    width = int(area.width() * message_.widthShare);
  } else {
    // The text on one line if it fits, else wrapped within the widest bar.
    const QMargins margins = layout()->contentsMargins();
    int content = label_->fontMetrics().horizontalAdvance(message_.text) + margins.left() + margins.right();
    if (action_) content += layout()->spacing() + action_->sizeHint().width();
    // Counted in logical pixels: an image 48 pixels wide at a device ratio of 2 adds 24.
    if (!message_.leading.isNull())
      content += layout()->spacing() + message_.leading.deviceIndependentSize().toSize().width();
    width = std::clamp(content, kMinWidth, kMaxWidth);
  }
  width = std::min(width, room);
  // The height is worked out after the width, since a narrower bar wraps its text onto more lines.
  const int height = std::max(kMinHeight, layout()->totalHeightForWidth(width));
  setGeometry((area.width() - width) / 2, area.height() - kMargin - height, width, height);
}

void SnackBar::paintEvent(QPaintEvent*) {
  const ColorScheme& s = VireoTheme::of(this).scheme;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  shape.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
  painter.fillPath(shape, s.inverseSurface);
}

// ownScheduler_ is declared before scheduler_, so it already exists when its pointer is taken;
// swapping the members would break this.
SnackBarHost::SnackBarHost(QWidget* area, Scheduler* scheduler)
    : QObject(area),
      area_(area),
      ownScheduler_(scheduler ? nullptr : std::make_unique<TimerScheduler>()),
      scheduler_(scheduler ? scheduler : ownScheduler_.get()) {
  setObjectName(QStringLiteral("vireoSnackBarHost"));
  area_->installEventFilter(this);
}

SnackBarHost::~SnackBarHost() {
  // The timer's callback uses this host, so it is dropped first. The bar is a child of the area,
  // not of the host; if the area has already deleted it, the QPointer is null and the delete does
  // nothing.
  timer_.reset();
  delete current_.data();
}

SnackBarHost* SnackBarHost::of(const QWidget* widget) {
  for (const QWidget* w = widget; w; w = w->parentWidget()) {
    if (auto* host = w->findChild<SnackBarHost*>(QStringLiteral("vireoSnackBarHost"), Qt::FindDirectChildrenOnly))
      return host;
    // A dialog is a message area of its own, never its parent window's.
    if (w->isWindow()) break;
  }
  return nullptr;
}

// A new host becomes a child of the window, which owns it, so callers must not delete it. widget
// must not be null.
SnackBarHost& SnackBarHost::ensureFor(QWidget* widget) {
  if (SnackBarHost* host = of(widget)) return *host;
  return *new SnackBarHost(widget->window());
}

void SnackBarHost::show(SnackBarMessage message) {
  queue_.push_back(std::move(message));
  if (!current_) showNext();
}

void SnackBarHost::dismiss() {
  timer_.reset();
  if (SnackBar* bar = current_.data()) {
    // Cleared before showNext, which does nothing while a bar is current. The bar is deleted later
    // because this call may come from its own click signal.
    current_ = nullptr;
    bar->hide();
    bar->deleteLater();
  }
  showNext();
}

void SnackBarHost::showNext() {
  // An early return leaves the queue as it is; dismiss or the area's Show event tries again.
  if (current_ || queue_.empty() || !area_->isVisible()) return;
  SnackBarMessage message = std::move(queue_.front());
  queue_.pop_front();
  auto* bar = new SnackBar(message, area_);
  current_ = bar;
  // The action is copied into the connection, since message is gone once this function returns.
  connect(bar, &SnackBar::actionTriggered, this, [this, action = message.onAction] {
    // Hidden first, so an action that shows a message of its own is not cut short.
    dismiss();
    if (action) action();
  });
  bar->placeIn(area_->size());
  bar->show();
  bar->raise();
  // The time starts when the bar appears, so a message that waited in the queue still gets its
  // full duration.
  timer_ = std::make_unique<Timer>(scheduler_->start(message.duration, [this] { dismiss(); }));
}

bool SnackBarHost::eventFilter(QObject* watched, QEvent* event) {
  if (watched == area_) {
    switch (event->type()) {
      case QEvent::Show: showNext(); break;
      case QEvent::Resize:
        if (current_) current_->placeIn(area_->size());
        break;
      case QEvent::ChildAdded:
        // Content added later would otherwise cover the bar.
        if (current_) current_->raise();
        break;
      default: break;
    }
  }
  return QObject::eventFilter(watched, event);
}

void showSnackBar(QWidget* widget, const QString& text, int milliseconds) {
  SnackBarMessage message;
  message.text = text;
  message.duration = std::chrono::milliseconds(milliseconds);
  SnackBarHost::ensureFor(widget).show(std::move(message));
}

}  // namespace quillet
