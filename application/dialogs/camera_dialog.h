#pragma once

// Takes one photo with a camera of the computer. No camera is opened until
// the user picks one; closing the dialog in any way closes it.

#include <application/dialogs/camera_source.h>

#include <material_vireo/dialogs/responsive_dialog.h>

#include <QByteArray>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QPushButton;
class QToolButton;

namespace quillet {

class CameraDialog : public ResponsiveAlertDialog {
  Q_OBJECT
 public:
  CameraDialog(QWidget* parent, std::shared_ptr<CameraSource> source);
  ~CameraDialog() override;

  // Closes the open camera, then opens the one at `index` of the list.
  void chooseCamera(int index);
  // Takes the photo and closes with it; nothing while no camera runs.
  void takePhoto();
  const std::optional<QByteArray>& photo() const { return photo_; }
  QLabel* preview() const { return preview_; }
  const std::vector<QToolButton*>& cameraButtons() const { return buttons_; }
  void done(int result) override;

 private:
  void closeCamera();
  void refresh();

  std::shared_ptr<CameraSource> source_;
  std::vector<CameraDescription> cameras_;
  std::optional<QString> listError_;
  std::unique_ptr<CameraSession> session_;
  int chosen_ = -1;
  bool running_ = false;
  bool capturing_ = false;
  std::optional<QString> cameraError_;
  std::optional<QByteArray> photo_;
  QLabel* preview_ = nullptr;
  QPushButton* ok_ = nullptr;
  std::vector<QToolButton*> buttons_;
};

// The photo's bytes; none when the dialog closes without one.
QCoro::Task<std::optional<QByteArray>> showCameraDialog(QWidget* parent, std::shared_ptr<CameraSource> source);

}  // namespace quillet
