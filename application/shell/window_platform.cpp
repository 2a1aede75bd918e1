#include <application/shell/window_platform.h>

#include <QGuiApplication>
#include <QPalette>
#include <QWidget>

namespace quillet {

void LinuxWindowPlatform::setTitleBarBrightness(QWidget&, WindowBrightness) {
  // The window manager draws the frame in its own theme; X11 has no common
  // request for a dark frame.
}

WindowBrightness LinuxWindowPlatform::systemBrightness() const {
  const QColor window = QGuiApplication::palette().color(QPalette::Window);
  return window.lightnessF() < 0.5 ? WindowBrightness::dark : WindowBrightness::light;
}

double LinuxWindowPlatform::windowScale(QPoint) const { return 1.0; }

}  // namespace quillet
