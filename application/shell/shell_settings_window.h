#pragma once

#include <application/cubits/settings/settings_window.h>

class QWidget;

namespace quillet {

class WindowPlatform;

// The settings' window operations on the application's real window: the
// frame's brightness through the platform, and the choice between the
// system's title bar and the application's own.
class ShellSettingsWindow final : public SettingsWindow {
 public:
  ShellSettingsWindow(QWidget& window, WindowPlatform& platform) : window_(window), platform_(platform) {}

  void setBrightness(WindowBrightness brightness) override;
  QCoro::Task<> applyNativeTitleBar(bool native) override;

 private:
  QWidget& window_;
  WindowPlatform& platform_;
};

// Without the system's title bar the window has no frame and every app bar
// carries the window buttons.
void applyNativeTitleBar(QWidget& window, bool native);

}  // namespace quillet
