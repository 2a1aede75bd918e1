/*
 * Turns logical window coordinates and raw command-line bytes into what the host needs at
 * start-up. HostWindow::create asks the platform for the scale at the origin, then sets title and
 * geometry without showing the window. Later palette or theme changes pass the system brightness
 * back to the same platform, which must outlive the window.
 */
#include <host/host_window.h>

#include <application/shell/window_platform.h>

#include <QEvent>
#include <QStringDecoder>

#include <cmath>

namespace quillet {

QRect scaledWindowRect(QPoint origin, QSize size, double scale) {
  auto scaled = [scale](int value) { return int(std::trunc(value * scale)); };
  return {scaled(origin.x()), scaled(origin.y()), scaled(size.width()), scaled(size.height())};
}

QStringList hostArguments(const QByteArrayList& argv) {
  QStringList arguments;
  for (qsizetype i = 1; i < argv.size(); ++i) {
    // A fresh decoder for each argument keeps one argument's error from marking the next.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(argv[i]);
    arguments.push_back(decoder.hasError() ? QString() : text);
  }
  return arguments;
}

HostWindow::HostWindow(WindowPlatform& platform, QWidget* parent) : QWidget(parent), platform_(platform) {}

bool HostWindow::create(const QString& title, QPoint origin, QSize size) {
  const QRect rect = scaledWindowRect(origin, size, platform_.windowScale(origin));
  // Checked before anything is set, so a refused window stays unchanged.
  if (rect.width() <= 0 || rect.height() <= 0) return false;
  setWindowTitle(title);
  setGeometry(rect);
  return true;
}

void HostWindow::changeEvent(QEvent* event) {
  // The desktop's colours changed: the frame follows the app mode.
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ThemeChange) {
    platform_.setTitleBarBrightness(*this, platform_.systemBrightness());
  }
  QWidget::changeEvent(event);
}

}  // namespace quillet
