#pragma once

// Chooses the document's thumbnail: a 16:9 frame over a picture of the
// editor's view, moved and resized with the pointer, a pinch or the wheel;
// its content becomes a 640 by 360 PNG stored with ThumbnailCaptured. Nothing
// in the document changes until the capture button is pressed.

#include <application/bloc/document_state.h>
#include <application/dialogs/thumbnail_crop.h>
#include <application/models/transform.h>
#include <async_state/core/subscription.h>
#include <material_vireo/dialogs/responsive_dialog.h>

#include <QByteArray>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QProgressBar;
class QPushButton;

namespace quillet {

class DocumentBloc;
class EditorController;

// The dialog's canvas: the document as the editor shows it, through the
// dialog's own camera, with the frame drawn over it.
class ThumbnailCaptureCanvas : public QWidget {
  Q_OBJECT
 public:
  ThumbnailCaptureCanvas(EditorController& controller, DocumentLoadSuccessPtr state, QWidget* parent);

  const std::optional<QRectF>& cropFrame() const { return crop_; }
  const CameraTransform& camera() const { return camera_; }
  bool isReady() const { return crop_.has_value(); }
  QSize sizeHint() const override { return QSize(800, 600); }

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  // The first layout's camera and frame, once the canvas has its size.
  void setUp();
  void showCursorFor(QPointF point);

  EditorController& controller_;
  DocumentLoadSuccessPtr state_;
  CameraTransform camera_;
  std::optional<QRectF> crop_;
  std::optional<CropGesture> gesture_;
  bool setUpQueued_ = false;
  QProgressBar* busy_ = nullptr;
  Subscription rendererSubscription_;
};

class ThumbnailCaptureDialog : public ResponsiveAlertDialog {
  Q_OBJECT
 public:
  ThumbnailCaptureDialog(QWidget* parent, DocumentBloc& bloc, EditorController& controller,
                         DocumentLoadSuccessPtr state);

  ThumbnailCaptureCanvas* canvas() const { return canvas_; }
  QPushButton* captureButton() const { return capture_; }
  // The PNG stored by the capture that closed the dialog.
  const std::optional<QByteArray>& captured() const { return captured_; }
  // The export options of the frame as it is: 640 by 360 pixels of what it covers.
  std::optional<ImageExportOptions> captureOptions() const;
  // Renders the frame; with a picture, and while the dialog is open, stores
  // it as the thumbnail and closes the dialog.
  void capture();

 private:
  static QCoro::Task<> runCapture(QPointer<ThumbnailCaptureDialog> dialog);

  DocumentBloc& bloc_;
  EditorController& controller_;
  DocumentLoadSuccessPtr state_;
  ThumbnailCaptureCanvas* canvas_ = nullptr;
  QPushButton* capture_ = nullptr;
  std::optional<QByteArray> captured_;
};

// Opens the dialog over the editor's current view; after a capture, a snack
// bar on the parent shows the new thumbnail. Nothing without a loaded document.
QCoro::Task<> showThumbnailCaptureDialog(QWidget* parent, DocumentBloc* bloc, EditorController* controller);

}  // namespace quillet
