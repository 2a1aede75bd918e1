#pragma once

#include <QWidget>

#include <memory>

namespace quillet {

class WindowCubit;
class WindowManager;

// Every kit widget, once per theme, side by side.
class GalleryWindow : public QWidget {
 public:
  GalleryWindow();
  ~GalleryWindow() override;

 private:
  std::unique_ptr<WindowManager> manager_;
  std::unique_ptr<WindowCubit> cubit_;
};

}  // namespace quillet
