#pragma once

#include <QImage>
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
  // Every column whole, also the parts scrolled out of view.
  QImage screenshot() const;

 private:
  std::unique_ptr<WindowManager> manager_;
  std::unique_ptr<WindowCubit> cubit_;
  QWidget* content_ = nullptr;
};

}  // namespace quillet
