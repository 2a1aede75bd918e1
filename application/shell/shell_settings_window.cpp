/*
 * Switches a window between the system's frame and the application's own, and hands brightness to
 * the platform.
 */
#include <application/shell/shell_settings_window.h>

#include <application/shell/window_platform.h>
#include <material_vireo/window/window_title_bar.h>

#include <QWidget>

namespace quillet {

void applyNativeTitleBar(QWidget& window, bool native) {
  const bool visible = window.isVisible();
  // Equal values mean the flag must flip: native true with the frameless hint set. Otherwise the
  // window is not hidden needlessly.
  if (window.windowFlags().testFlag(Qt::FramelessWindowHint) == native) {
    window.setWindowFlag(Qt::FramelessWindowHint, !native);
    // Changing the flags hides the window.
    if (visible) window.show();
  }
  for (WindowTitleBar* bar : window.findChildren<WindowTitleBar*>()) bar->setNativeTitleBar(native);
}

void ShellSettingsWindow::setBrightness(WindowBrightness brightness) {
  platform_.setTitleBarBrightness(window_, brightness);
}

QCoro::Task<> ShellSettingsWindow::applyNativeTitleBar(bool native) {
  // The qualifier reaches the free function; unqualified, the name would find this method.
  quillet::applyNativeTitleBar(window_, native);
  co_return;
}

}  // namespace quillet
