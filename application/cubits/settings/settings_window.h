#pragma once

#include <qcoro/qcorotask.h>

namespace quillet {

enum class WindowBrightness { light, dark };

// What the settings need of the user interface when they apply the theme: the
// platform's brightness at that moment.
struct AppearanceContext {
  WindowBrightness platformBrightness = WindowBrightness::light;
};

// The window operations that appearance settings apply. The application shell
// gives the real window; tests and headless runs a window that does nothing.
class SettingsWindow {
 public:
  virtual ~SettingsWindow() = default;
  // Sent and not waited for; its outcome stays with the window.
  virtual void setBrightness(WindowBrightness brightness) = 0;
  // Completes when the window manager has answered; fails with its error.
  virtual QCoro::Task<> applyNativeTitleBar(bool native) = 0;
};

class NoSettingsWindow final : public SettingsWindow {
 public:
  void setBrightness(WindowBrightness) override {}
  QCoro::Task<> applyNativeTitleBar(bool) override { co_return; }
};

}  // namespace quillet
