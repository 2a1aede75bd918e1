#include <application/views/chrome/toolbar_view.h>

#include <application/cubits/settings/settings_cubit.h>

#include <QEasingCurve>
#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QPointer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <functional>

namespace quillet {

namespace {

// The material motion's legacy curve, a cubic from (0.4, 0) to (0.2, 1).
QEasingCurve legacyCurve() {
  QEasingCurve curve(QEasingCurve::BezierSpline);
  curve.addCubicBezierSegment(QPointF(0.4, 0), QPointF(0.2, 1), QPointF(1, 1));
  return curve;
}

// Material's default card margin.
constexpr int kCardMargin = 4;
constexpr int kFloatingMargin = 8;

QVariantAnimation* makeAnimation(QObject* parent, int duration) {
  auto* animation = new QVariantAnimation(parent);
  animation->setDuration(duration);
  animation->setEasingCurve(legacyCurve());
  return animation;
}

// Runs the animation from `from` to `to`, or sets `to` at once when there is nothing to move.
void animateTo(QVariantAnimation* animation, int from, int to, const std::function<void(int)>& apply) {
  animation->stop();
  if (from == to) {
    apply(to);
    return;
  }
  animation->setStartValue(from);
  animation->setEndValue(to);
  animation->start();
}

// The animated box inside the card: as wide as the shown bar asks, and
// allowed to shrink to the room the view gets.
class BarContainer : public QWidget {
 public:
  using QWidget::QWidget;
  QPointer<QWidget> bar;
  QSize sizeHint() const override { return {bar ? bar->sizeHint().width() : 0, height()}; }
  QSize minimumSizeHint() const override { return {0, height()}; }

 protected:
  // A bar that fills in later (a palette read after it was shown) asks for a new width.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::LayoutRequest) updateGeometry();
    return false;
  }
};

// Keeps the size box as wide as the container and at its own height.
class ContainerResizeFilter : public QObject {
 public:
  ContainerResizeFilter(QWidget* container, QWidget* box) : QObject(container), box_(box) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Resize) box_->resize(static_cast<QWidget*>(watched)->width(), box_->height());
    return false;
  }

 private:
  QWidget* box_;
};

}  // namespace

ToolbarView::ToolbarView(ToolCubit& tools, OptionBarContext context, bool floating, QWidget* parent)
    : QWidget(parent), tools_(tools), context_(context), floating_(floating) {
  setObjectName(QStringLiteral("toolbarView"));
  auto* layout = new QVBoxLayout(this);
  layout->setSpacing(0);
  card_ = new QFrame(this);
  card_->setObjectName(QStringLiteral("optionBarCard"));
  card_->setFrameShape(QFrame::NoFrame);
  card_->setAutoFillBackground(true);
  card_->setStyleSheet(QStringLiteral("QFrame#optionBarCard { background: palette(window); border-radius: 12px; }"));
  auto* shadow = new QGraphicsDropShadowEffect(card_);
  shadow->setBlurRadius(6);
  shadow->setOffset(0, 1);
  shadow->setColor(QColor(0, 0, 0, 60));
  card_->setGraphicsEffect(shadow);
  // The card is as high as its content, whatever room the view gets.
  card_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  // Centred and only as wide as its bar, so the canvas stays in view beside it.
  layout->addWidget(card_, 0, Qt::AlignHCenter);
  auto* cardLayout = new QVBoxLayout(card_);
  cardLayout->setContentsMargins(0, 0, 0, 0);
  container_ = new BarContainer(card_);
  container_->setObjectName(QStringLiteral("optionBarContainer"));
  container_->setFixedHeight(0);
  cardLayout->addWidget(container_);
  sizeBox_ = new QWidget(container_);
  sizeBox_->resize(0, 0);
  auto* boxLayout = new QVBoxLayout(sizeBox_);
  boxLayout->setContentsMargins(0, 0, 0, 0);
  container_->installEventFilter(new ContainerResizeFilter(container_, sizeBox_));
  sizeBox_->installEventFilter(container_);

  height_ = makeAnimation(this, kHeightDurationMs);
  connect(height_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    container_->setFixedHeight(value.toInt());
    updateGeometry();
  });
  size_ = makeAnimation(this, kSizeDurationMs);
  connect(size_, &QVariantAnimation::valueChanged, this,
          [this](const QVariant& value) { sizeBox_->resize(container_->width(), value.toInt()); });

  toolSubscription_ = tools_.subscribe([this](const ToolRuntimeState&) { refresh(); });
  if (context_.settings) {
    settingsSubscription_ = context_.settings->subscribe([this](const QuilletSettings& settings) {
      if (int(settings.toolbarPosition()) == position_) return;
      position_ = int(settings.toolbarPosition());
      updateGeometry();
    });
    position_ = int(context_.settings->state().toolbarPosition());
  }
  applyMargins();
  refresh();
}

ToolbarView::~ToolbarView() = default;

void ToolbarView::setFloating(bool floating) {
  if (floating_ == floating) return;
  floating_ = floating;
  applyMargins();
}

int ToolbarView::contentHeight() const { return container_->height(); }

bool ToolbarView::isAnimating() const {
  return height_->state() == QAbstractAnimation::Running || size_->state() == QAbstractAnimation::Running;
}

QSize ToolbarView::sizeHint() const {
  const QMargins m = contentsMargins();
  return QSize(m.left() + m.right() + (bar_ ? bar_->sizeHint().width() : 0),
               m.top() + m.bottom() + container_->height());
}

void ToolbarView::applyMargins() {
  const int margin = floating_ ? (shown_ ? kFloatingMargin : 0) : kCardMargin;
  setContentsMargins(margin, margin, margin, margin);
  layout()->setContentsMargins(0, 0, 0, 0);
  updateGeometry();
}

void ToolbarView::refresh() {
  const ToolRuntimeState& state = tools_.state();
  showToolbar(state.temporaryToolbar ? state.temporaryToolbar : state.toolbar);
}

void ToolbarView::showToolbar(const HandlerToolbarPtr& toolbar) {
  if (toolbar == shown_) return;
  const bool same = toolbar && shown_ && toolbar->sameAs(*shown_);
  shown_ = toolbar;
  // An equal bar still brings its handler's callbacks: the controls take it in place.
  if (bar_ && toolbar && bar_->takeToolbar(toolbar)) {
    if (same) return;
  } else {
    // Later: the old controls may be inside the press that changed the tool.
    if (bar_) {
      bar_->hide();
      bar_->deleteLater();
      bar_ = nullptr;
    }
    if (toolbar) {
      bar_ = createOptionBar(toolbar, context_, sizeBox_);
      if (bar_) {
        sizeBox_->layout()->addWidget(bar_);
        bar_->show();
      }
    }
  }
  static_cast<BarContainer*>(container_)->bar = bar_;
  container_->updateGeometry();
  applyMargins();
  // A kind without controls shows as no bar.
  const int barHeight = bar_ ? shown_->preferredHeight() : 0;
  target_ = barHeight;
  animateTo(height_, container_->height(), target_, [this](int v) {
    container_->setFixedHeight(v);
    updateGeometry();
  });
  animateTo(size_, sizeBox_->height(), bar_ ? barHeight : 0,
            [this](int v) { sizeBox_->resize(container_->width(), v); });
}

}  // namespace quillet
