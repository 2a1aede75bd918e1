/*
 * Lays a dimming barrier with a progress bar over a window. The widget covers the window and
 * follows its size through an event filter, while callers hold a handler that passes progress on
 * and takes the widget down. The handler's guarded pointer and closed_ flag let it outlive the
 * widget and be closed more than once.
 */
#include <application/dialogs/loading_dialog.h>

#include <application/i18n/app_localizations.h>

#include <material_vireo/look/vireo_theme.h>

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace quillet {

LoadingDialog::LoadingDialog(QWidget* window) : QWidget(window) {
  setObjectName(QStringLiteral("loadingDialog"));
  setAttribute(Qt::WA_NoMousePropagation);
  setFocusPolicy(Qt::StrongFocus);
  auto* outer = new QVBoxLayout(this);
  outer->setAlignment(Qt::AlignCenter);
  auto* surface = new QWidget(this);
  surface->setObjectName(QStringLiteral("loadingSurface"));
  surface->setFixedWidth(400);
  surface->setAutoFillBackground(true);
  auto* layout = new QVBoxLayout(surface);
  layout->setContentsMargins(8, 8, 8, 8);
  bar_ = new QProgressBar(surface);
  // An empty range makes the bar run without an end.
  bar_->setRange(0, 0);
  bar_->setTextVisible(false);
  layout->addWidget(bar_);
  layout->addSpacing(16);
  layout->addWidget(new QLabel(AppLocalizations::of(window).loading(), surface));
  outer->addWidget(surface);
  // A child is not resized along with its parent unless a layout does it, so the window's own
  // resize events are watched.
  window->installEventFilter(this);
  setGeometry(window->rect());
  show();
  raise();
  setFocus();
}

void LoadingDialog::setProgress(double value) {
  // NaN would pass through clamp and has no integer to round to.
  if (!std::isfinite(value)) return;
  bar_->setRange(0, 1000);
  // 0.256 gives 256 of 1000, and 1.7 is held at 1000.
  bar_->setValue(int(std::lround(std::clamp(value, 0.0, 1.0) * 1000)));
}

bool LoadingDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
  // The window still handles its own events.
  return false;
}

void LoadingDialog::paintEvent(QPaintEvent*) {
  // The barrier: what lies below shows dimmed and takes no input.
  QPainter painter(this);
  painter.fillRect(rect(), QColor(0, 0, 0, 96));
}

void LoadingDialogHandler::setProgress(double value) {
  if (dialog_ && !closed_) dialog_->setProgress(value);
}

void LoadingDialogHandler::close() {
  // The destructor calls this too, after any explicit close.
  if (closed_) return;
  closed_ = true;
  if (dialog_) {
    dialog_->hide();
    dialog_->deleteLater();
  }
}

std::unique_ptr<LoadingDialogHandler> showLoadingDialog(QWidget* context) {
  if (!context || !context->window()) return nullptr;
  return std::make_unique<LoadingDialogHandler>(new LoadingDialog(context->window()));
}

}  // namespace quillet
