#include <material_vireo/dialogs/responsive_dialog.h>

#include <material_vireo/look/vireo_theme.h>
#include <material_vireo/widgets/header.h>

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPropertyAnimation>
#include <QScreen>
#include <QVBoxLayout>

namespace quillet {

QRect ResponsiveDialog::screenRect(const QWidget* parent) {
  if (parent) return parent->window()->geometry();
  return QGuiApplication::primaryScreen()->availableGeometry();
}

int ResponsiveDialog::screenWidth(const QWidget* parent) { return screenRect(parent).width(); }

ResponsiveDialog::ResponsiveDialog(QWidget* parent, double breakpoint, Builder builder, QSize constraints,
                                   QMargins insetPadding)
    : QDialog(parent), constraints_(constraints), inset_(insetPadding) {
  fullScreen_ = screenWidth(parent) < breakpoint;
  if (fullScreen_) setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
  VireoTheme::apply(this, VireoTheme::of(parent));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  content_ = builder(fullScreen_);
  if (content_) layout->addWidget(content_);
}

void ResponsiveDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  const QRect screen = screenRect(parentWidget());
  if (fullScreen_) {
    setGeometry(screen);
    return;
  }
  const QRect available = screen.marginsRemoved(inset_);
  QSize size = sizeHint().expandedTo(minimumSizeHint());
  size = size.boundedTo(constraints_).boundedTo(available.size());
  resize(size);
  move(available.center() - QPoint(size.width() / 2, size.height() / 2));
  // Windowed dialogs appear over 100 ms, decelerating.
  auto* fade = new QPropertyAnimation(this, "windowOpacity", this);
  fade->setDuration(100);
  fade->setStartValue(0.0);
  fade->setEndValue(1.0);
  fade->setEasingCurve(QEasingCurve::OutCubic);
  fade->start(QAbstractAnimation::DeleteWhenStopped);
}

ResponsiveAlertDialog::ResponsiveAlertDialog(QWidget* parent, double breakpoint, AlertOptions options,
                                             ContentBuilder content)
    : ResponsiveDialog(
          parent, breakpoint,
          [&](bool fullScreen) {
            auto* column = new QWidget;
            auto* layout = new QVBoxLayout(column);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->setSpacing(0);
            layout->addWidget(new Header(options.title, options.leading, options.headerActions, true, 56, parent));
            auto* body = new QWidget(column);
            auto* bodyLayout = new QVBoxLayout(body);
            bodyLayout->setContentsMargins(16, 16, 16, 16);
            if (QWidget* inner = content ? content(fullScreen) : nullptr) bodyLayout->addWidget(inner);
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
  setWindowTitle(options.title);
}

}  // namespace quillet
