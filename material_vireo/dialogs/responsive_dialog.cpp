/*
 * Provides dialogs that draw their own frame and choose, once at construction, between filling the
 * window and floating as a rounded surface. Each show fits the dialog to the window it measures;
 * the floating form also fades in and, when modal with a parent, dims the window behind until it
 * hides. Placed inside another widget, the floating form leaves a margin and paints a shadow there
 * instead of cutting its window to shape. The alert variant supplies a builder that stacks header,
 * body and action bar.
 */
#include <material_vireo/dialogs/responsive_dialog.h>

#include <material_vireo/look/vireo_theme.h>
#include <material_vireo/widgets/header.h>

#include <QGuiApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QScreen>
#include <QVBoxLayout>

#include <cmath>

namespace quillet {

namespace {

// The modal scrim: the window behind a windowed dialog, dimmed.
class Scrim : public QWidget {
 public:
  explicit Scrim(QWidget* window) : QWidget(window) {
    setObjectName(QStringLiteral("vireoScrim"));
    // Keeps the overlay from taking mouse events itself.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(window->rect());
    // A child widget is not resized with its parent, so the scrim watches the window and follows
    // its size.
    window->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == parent() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    // Returning false lets the window handle the event as usual.
    return false;
  }
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor(0, 0, 0, 82)); }  // 32 %
};

// Level-3 elevation: a soft shadow that fades over `spread` pixels.
void paintShadow(QPainter& painter, const QRectF& surface, double radius, int spread) {
  painter.setPen(Qt::NoPen);
  // Draws from the outermost ring inwards, so the layers add up towards the surface. With a spread
  // of 16 the ring at i = 16 has alpha 0, at i = 8 it has 22 * 0.25, rounded to 6. Each ring is
  // shifted down by a quarter of the spread, here 4 pixels.
  for (int i = spread; i > 0; --i) {
    const double t = double(i) / spread;
    painter.setBrush(QColor(0, 0, 0, int(std::lround(22 * (1 - t) * (1 - t)))));
    const QRectF ring = surface.adjusted(-i, -i + spread / 4.0, i, i + spread / 4.0);
    painter.drawRoundedRect(ring, radius + i, radius + i);
  }
}

}  // namespace

QRect ResponsiveDialog::screenRect(const QWidget* parent) {
  // A dialog opened from another dialog measures the window beneath them
  // all: bounded by a small dialog it would take that dialog's size.
  const QWidget* window = parent ? parent->window() : nullptr;
  while (window && qobject_cast<const QDialog*>(window) && window->parentWidget())
    window = window->parentWidget()->window();
  // A dialog without a parent ends the walk and is measured itself; with no parent at all, the
  // primary screen's free area is used.
  if (window) return window->geometry();
  return QGuiApplication::primaryScreen()->availableGeometry();
}

int ResponsiveDialog::screenWidth(const QWidget* parent) { return screenRect(parent).width(); }

// The form is fixed here: resizing the window later does not switch it. The builder runs before
// the members of a derived class exist, so it must not touch them. It may return null, which
// leaves the layout empty.
ResponsiveDialog::ResponsiveDialog(QWidget* parent, double breakpoint, Builder builder, QSize constraints,
                                   QMargins insetPadding)
    : QDialog(parent), constraints_(constraints), inset_(insetPadding) {
  fullScreen_ = screenWidth(parent) < breakpoint;
  // Both forms draw their own surface; the window manager's frame and title
  // would be a second title bar inside a window that draws its own.
  setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
  VireoTheme::apply(this, VireoTheme::of(parent));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  content_ = builder(fullScreen_);
  if (content_) layout->addWidget(content_);
  updateFrame();
}

// The scrim is a child of the window behind, not of this dialog, so it would otherwise outlive it.
ResponsiveDialog::~ResponsiveDialog() { delete scrim_; }

bool ResponsiveDialog::event(QEvent* event) {
  const bool handled = QDialog::event(event);
  // Reparenting can turn a window into an embedded widget or back, which changes both margin and
  // mask.
  if (event->type() == QEvent::ParentChange) updateFrame();
  return handled;
}

// Must run after each change of size or parent, because the mask is cut for the current size. The
// layout test covers a call made before the constructor has set one.
void ResponsiveDialog::updateFrame() {
  const int margin = isWindow() || fullScreen_ ? 0 : previewShadow;
  if (layout()) layout()->setContentsMargins(margin, margin, margin, margin);
  // The rounded corners are cut out of the window itself; inside another
  // widget that widget shows through them.
  if (isWindow() && !fullScreen_) {
    QPainterPath path;
    path.addRoundedRect(surfaceRect(), cornerRadius, cornerRadius);
    setMask(QRegion(path.toFillPolygon().toPolygon()));
  } else {
    clearMask();
  }
  update();
}

// Uses the same margin as updateFrame, so the painted surface and the laid out content cover the
// same area.
QRectF ResponsiveDialog::surfaceRect() const {
  const int margin = isWindow() || fullScreen_ ? 0 : previewShadow;
  return QRectF(rect()).adjusted(margin, margin, -margin, -margin);
}

void ResponsiveDialog::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  updateFrame();
}

void ResponsiveDialog::paintEvent(QPaintEvent*) {
  const ColorScheme& s = VireoTheme::of(this).scheme;
  QPainter painter(this);
  if (fullScreen_) {
    painter.fillRect(rect(), s.surface);
    return;
  }
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF surface = surfaceRect();
  if (!isWindow()) paintShadow(painter, surface, cornerRadius, previewShadow);
  painter.setPen(Qt::NoPen);
  painter.setBrush(s.surfaceContainerHigh);
  painter.drawRoundedRect(surface, cornerRadius, cornerRadius);
}

void ResponsiveDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  fitToScreen();
  if (fullScreen_) return;
  // The scrim covers the window directly beneath, which may itself be a dialog, whereas screenRect
  // looks past dialogs to the window below them.
  if (isWindow() && parentWidget() && isModal() && !scrim_) {
    scrim_ = new Scrim(parentWidget()->window());
    scrim_->show();
    scrim_->raise();
  }
  // Windowed dialogs appear over 100 ms, decelerating.
  auto* fade = new QPropertyAnimation(this, "windowOpacity", this);
  fade->setDuration(100);
  fade->setStartValue(0.0);
  fade->setEndValue(1.0);
  fade->setEasingCurve(QEasingCurve::OutCubic);
  // The animation deletes itself when it ends, as each show creates a new one.
  fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void ResponsiveDialog::fitToScreen() {
  const QRect screen = screenRect(parentWidget());
  if (fullScreen_) {
    setGeometry(screen);
    return;
  }
  const QRect available = screen.marginsRemoved(inset_);
  QSize size = sizeHint().expandedTo(minimumSizeHint());
  // The preferred size is capped by both limits. With 1120 x 852 available and constraints of 1000
  // x 1000, a hint of 600 x 1200 becomes 600 x 852.
  size = size.boundedTo(constraints_).boundedTo(available.size());
  resize(size);
  move(available.center() - QPoint(size.width() / 2, size.height() / 2));
}

// Removes the dimming with the dialog, so the window behind is not left dark.
void ResponsiveDialog::hideEvent(QHideEvent* event) {
  delete scrim_;
  QDialog::hideEvent(event);
}

ResponsiveAlertDialog::ResponsiveAlertDialog(QWidget* parent, double breakpoint, AlertOptions options,
                                             ContentBuilder content)
    : ResponsiveDialog(
          parent, breakpoint,
          [&](bool fullScreen) {
            // Capturing by reference works because the base constructor calls the builder before
            // it returns, while options and content are still alive.
            auto* column = new QWidget;
            auto* layout = new QVBoxLayout(column);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->setSpacing(0);
            layout->addWidget(new Header(options.title, options.leading, options.headerActions, true, 56, parent));
            auto* body = new QWidget(column);
            auto* bodyLayout = new QVBoxLayout(body);
            bodyLayout->setContentsMargins(16, 16, 16, 16);
            // Both a missing content builder and one that returns null leave just the padded body.
            if (QWidget* inner = content ? content(fullScreen) : nullptr) bodyLayout->addWidget(inner);
            // The body takes the spare height, which keeps the action bar at the bottom.
            layout->addWidget(body, 1);
            if (!options.actions.isEmpty()) {
              auto* bar = new QHBoxLayout;
              bar->setContentsMargins(24, 0, 24, 24);
              bar->setSpacing(8);
              bar->addStretch(1);
              for (QWidget* action : options.actions) bar->addWidget(action);
              layout->addLayout(bar);
            }
            return column;
          },
          options.constraints) {
  // The window is frameless, so this title goes to the window system; the visible one is in the
  // header.
  setWindowTitle(options.title);
}

}  // namespace quillet
