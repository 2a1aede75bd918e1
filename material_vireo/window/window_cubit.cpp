/*
 * Holds the full-screen flag for its listeners: requests go to the window manager and are emitted
 * straight away, while the manager's signals write the reported state back.
 */
#include <material_vireo/window/window_cubit.h>

#include <material_vireo/window/window_manager.h>

namespace quillet {

WindowCubit::WindowCubit(WindowManager& manager, bool fullScreen)
    : Holder<WindowState>(WindowState{fullScreen}), manager_(manager) {
  // The lambdas capture this without a QObject context, so nothing ends them automatically with
  // the cubit; close() must disconnect both, which is why the destructor calls it.
  entered_ = QObject::connect(&manager, &WindowManager::enteredFullScreen,
                              [this] { emitState(state().withFullScreen(true)); });
  left_ =
      QObject::connect(&manager, &WindowManager::leftFullScreen, [this] { emitState(state().withFullScreen(false)); });
}

WindowCubit::~WindowCubit() { close(); }

void WindowCubit::toggleFullScreen() { changeFullScreen(!state().fullScreen); }

void WindowCubit::changeFullScreen(bool value) {
  // Emitted at once; the window manager's events confirm or correct it later.
  manager_.setFullScreen(value);
  emitState(state().withFullScreen(value));
}

void WindowCubit::close() {
  QObject::disconnect(entered_);
  QObject::disconnect(left_);
  Holder<WindowState>::close();
}

}  // namespace quillet
