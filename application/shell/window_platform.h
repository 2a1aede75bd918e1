#pragma once

#include <application/cubits/settings/settings_window.h>

#include <QPoint>

class QWidget;

namespace quillet {

// What the shell needs of the operating system around its window. Windows
// colours the title bar itself and reports the app mode in the registry;
// on Linux the window manager draws the frame.
class WindowPlatform {
 public:
  virtual ~WindowPlatform() = default;
  // The system's own title bar in the dark or light look.
  virtual void setTitleBarBrightness(QWidget& window, WindowBrightness brightness) = 0;
  // The brightness the user chose for applications.
  virtual WindowBrightness systemBrightness() const = 0;
  // Logical pixels to the platform's window coordinates near `point`
  // (the monitor's DPI over 96 where the platform counts physical pixels).
  virtual double windowScale(QPoint point) const = 0;
};

// Linux over Qt: Qt already places windows in logical pixels, and the frame
// is the window manager's; the brightness follows the palette of the desktop.
class LinuxWindowPlatform final : public WindowPlatform {
 public:
  void setTitleBarBrightness(QWidget& window, WindowBrightness brightness) override;
  WindowBrightness systemBrightness() const override;
  double windowScale(QPoint point) const override;
};

}  // namespace quillet
