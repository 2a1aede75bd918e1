/*
 * Wraps one top-level widget and turns its state changes into signals. The setters for maximise
 * and full screen only ask Qt for a new window state; their signals come from eventFilter() once
 * Qt reports the change, so they also cover changes made by the system. The always-on-top signal
 * is instead emitted directly by its setter. The widget is held weakly, and the operations do
 * nothing once it is gone.
 */
#include <material_vireo/window/window_manager.h>

#include <material_vireo/l10n/vireo_localizations.h>

#include <QEvent>
#include <QMenu>
#include <QWidget>
#include <QWindow>

namespace quillet {

// The window must not be null here. The state read now is the baseline for the first comparison in
// eventFilter().
WindowManager::WindowManager(QWidget* window, QObject* parent) : QObject(parent), window_(window) {
  lastStates_ = window->windowState();
  window->installEventFilter(this);
}

bool WindowManager::isMaximized() const { return window_ && window_->isMaximized(); }

void WindowManager::maximize() {
  // Clearing the minimised bit brings a minimised window back as maximised; other bits, such as
  // full screen, stay set.
  if (window_) window_->setWindowState((window_->windowState() & ~Qt::WindowMinimized) | Qt::WindowMaximized);
}

void WindowManager::unmaximize() {
  if (window_) window_->setWindowState(window_->windowState() & ~Qt::WindowMaximized);
}

void WindowManager::minimize() {
  if (window_) window_->showMinimized();
}

void WindowManager::close() {
  if (window_) window_->close();  // the close guard may still refuse
}

bool WindowManager::isAlwaysOnTop() const { return window_ && window_->windowFlags() & Qt::WindowStaysOnTopHint; }

void WindowManager::setAlwaysOnTop(bool onTop) {
  if (!window_ || isAlwaysOnTop() == onTop) return;
  // Through the native window, so a shown window stays shown; on X11 Qt sends
  // the _NET_WM_STATE_ABOVE change to the window manager.
  if (QWindow* handle = window_->windowHandle()) {
    handle->setFlag(Qt::WindowStaysOnTopHint, onTop);
    // Records the new flags on the widget without touching the native window again, so
    // isAlwaysOnTop(), which reads the widget, agrees.
    window_->overrideWindowFlags(handle->flags());
  } else {
    window_->setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
  }
  Q_EMIT alwaysOnTopChanged(onTop);
}

bool WindowManager::isFullScreen() const { return window_ && window_->isFullScreen(); }

void WindowManager::setFullScreen(bool fullScreen) {
  if (!window_) return;
  const Qt::WindowStates states = window_->windowState();
  window_->setWindowState(fullScreen ? states | Qt::WindowFullScreen : states & ~Qt::WindowFullScreen);
}

void WindowManager::popUpWindowMenu(QPoint globalPosition) {
  if (!window_) return;
  auto* menu = new QMenu(window_);
  const VireoLocalizations& texts = VireoLocalizations::of(window_);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->addAction(texts.minimize(), this, &WindowManager::minimize);
  if (isMaximized()) {
    menu->addAction(texts.restore(), this, &WindowManager::unmaximize);
  } else {
    menu->addAction(texts.maximize(), this, &WindowManager::maximize);
  }
  const bool onTop = isAlwaysOnTop();
  menu->addAction(onTop ? texts.exitAlwaysOnTop() : texts.alwaysOnTop(), this,
                  [this, onTop] { setAlwaysOnTop(!onTop); });
  menu->addSeparator();
  menu->addAction(texts.close(), this, &WindowManager::close);
  menu->popup(globalPosition);
}

bool WindowManager::startDragging() {
  if (!window_ || !window_->windowHandle()) return false;
  return window_->windowHandle()->startSystemMove();
}

bool WindowManager::eventFilter(QObject* watched, QEvent* event) {
  if (watched == window_ && event->type() == QEvent::WindowStateChange) {
    const Qt::WindowStates now = window_->windowState();
    // XOR leaves only the bits that differ: going from maximised (2) to maximised and full screen
    // (6) gives 4, so only enteredFullScreen() is emitted.
    const Qt::WindowStates changed = now ^ lastStates_;
    // Stored before emitting, so if a slot changes the state again, that change is compared with
    // the current one.
    lastStates_ = now;
    if (changed & Qt::WindowMaximized) Q_EMIT(now & Qt::WindowMaximized ? maximized() : unmaximized());
    if (changed & Qt::WindowFullScreen) Q_EMIT(now & Qt::WindowFullScreen ? enteredFullScreen() : leftFullScreen());
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace quillet
