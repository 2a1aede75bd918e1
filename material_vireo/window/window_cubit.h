#pragma once

#include <async_state/core/subscription.h>
#include <async_state/state/holder.h>

#include <QMetaObject>

namespace quillet {

class WindowManager;

struct WindowState {
  bool fullScreen = false;
  WindowState withFullScreen(bool value) const { return {value}; }
  bool operator==(const WindowState&) const = default;
};

// The application-wide full-screen state; it follows the window manager, so
// full screen left through the system clears it too.
class WindowCubit : public Holder<WindowState> {
 public:
  WindowCubit(WindowManager& manager, bool fullScreen);
  ~WindowCubit();

  void toggleFullScreen();
  void changeFullScreen(bool value);
  // Stops following the window manager, then closes.
  void close();

 private:
  WindowManager& manager_;
  QMetaObject::Connection entered_, left_;
};

}  // namespace quillet
