// The only file that includes Qt Multimedia: the build compiles it on its own.

#include <application/dialogs/camera_source.h>

#include <QBuffer>
#include <QCamera>
#include <QCameraDevice>
#include <QCameraFormat>
#include <QImage>
#include <QImageCapture>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QVideoFrame>

#include <utility>

namespace quillet {

namespace {

// A camera that reports no position, as plugged-in webcams often do, counts as external.
CameraFacing facingOf(QCameraDevice::Position position) {
  switch (position) {
    case QCameraDevice::FrontFace: return CameraFacing::front;
    case QCameraDevice::BackFace: return CameraFacing::back;
    case QCameraDevice::UnspecifiedPosition: break;
  }
  return CameraFacing::external;
}

// The format with the most pixels: the photo is taken at the camera's best.
std::optional<QCameraFormat> largestFormat(const QCameraDevice& device) {
  // Stays empty when the device lists no format with a pixel count above zero. With 1280x720
  // (921600 pixels) and 1920x1080 (2073600) the second wins; among equal sizes the first listed is
  // kept.
  std::optional<QCameraFormat> best;
  qint64 bestPixels = 0;
  for (const QCameraFormat& format : device.videoFormats()) {
    const qint64 pixels = qint64(format.resolution().width()) * format.resolution().height();
    if (pixels > bestPixels) {
      best = format;
      bestPixels = pixels;
    }
  }
  return best;
}

// One opened camera with its still capture. Every signal connection uses guard_ as its context
// object, so a null guard_ also marks the session as closed.
class SystemCameraSession : public CameraSession {
 public:
  explicit SystemCameraSession(const QCameraDevice& device)
      : camera_(std::make_unique<QCamera>(device)), image_(std::make_unique<QImageCapture>()) {
    // Without a usable format the camera keeps the one it picks itself.
    if (const std::optional<QCameraFormat> format = largestFormat(device)) camera_->setCameraFormat(*format);
    session_.setCamera(camera_.get());
    session_.setImageCapture(image_.get());
  }
  // Closes while the members still exist, so no callback can reach a session that is half
  // destroyed.
  ~SystemCameraSession() override { close(); }

  void start(std::function<void(std::optional<QString>)> ready) override {
    // After close() the call is ignored and ready is not called.
    if (!guard_) return;
    // Shared by the copies of the lambda below, so activation and error together answer once:
    // whichever comes first takes the callback.
    auto once = std::make_shared<std::function<void(std::optional<QString>)>>(std::move(ready));
    const auto answer = [once](std::optional<QString> error) {
      if (!*once) return;
      // Taken out and cleared before the call, so a callback that triggers another signal finds
      // nothing left to call.
      auto call = std::move(*once);
      *once = nullptr;
      call(std::move(error));
    };
    QObject::connect(camera_.get(), &QCamera::activeChanged, guard_.get(), [answer](bool active) {
      if (active) answer(std::nullopt);
    });
    QObject::connect(camera_.get(), &QCamera::errorOccurred, guard_.get(),
                     [answer](QCamera::Error, const QString& text) { answer(text); });
    camera_->start();
    // A camera that was already active sends no activeChanged; if the signal did come during
    // start(), this second answer is dropped.
    if (camera_->isActive()) answer(std::nullopt);
  }

  void capture(std::function<void(std::optional<QByteArray>, QString)> done) override {
    if (!guard_) return;
    if (!image_->isReadyForCapture()) {
      done(std::nullopt, QStringLiteral("The camera is not ready yet"));
      return;
    }
    // One answer here too: a failed capture() may report through the error signal as well as
    // through its negative return value, and just the first of them gets through.
    auto once = std::make_shared<std::function<void(std::optional<QByteArray>, QString)>>(std::move(done));
    const auto answer = [once](std::optional<QByteArray> photo, QString error) {
      if (!*once) return;
      auto call = std::move(*once);
      *once = nullptr;
      call(std::move(photo), std::move(error));
    };
    QObject::connect(image_.get(), &QImageCapture::imageAvailable, guard_.get(),
                     [answer](int, const QVideoFrame& frame) {
                       const QImage image = frame.toImage();
                       QByteArray bytes;
                       QBuffer buffer(&bytes);
                       buffer.open(QIODevice::WriteOnly);
                       // A frame that cannot be turned into an image and a failed JPEG encoding
                       // end in the same error, so done does not receive half-written bytes.
                       if (image.isNull() || !image.save(&buffer, "JPEG", 92)) {
                         answer(std::nullopt, QStringLiteral("The photo could not be encoded"));
                         return;
                       }
                       answer(std::move(bytes), QString());
                     });
    QObject::connect(image_.get(), &QImageCapture::errorOccurred, guard_.get(),
                     [answer](int, QImageCapture::Error, const QString& text) { answer(std::nullopt, text); });
    // Into memory: capture() keeps the picture as a frame and writes no file.
    if (image_->capture() < 0) answer(std::nullopt, image_->errorString());
  }

  void close() override {
    // Dropping the guard disconnects every callback.
    guard_.reset();
    // A second close() is harmless: the guard is already null and stopping a stopped camera
    // changes nothing.
    if (camera_) camera_->stop();
  }

 private:
  std::unique_ptr<QCamera> camera_;
  std::unique_ptr<QImageCapture> image_;
  // Goes first, while the camera and the capture it holds still exist.
  QMediaCaptureSession session_;
  // Context object of the signal connections; null once the session is closed.
  std::unique_ptr<QObject> guard_ = std::make_unique<QObject>();
};

class SystemCameraSource : public CameraSource {
 public:
  std::vector<CameraDescription> cameras() override {
    std::vector<CameraDescription> found;
    for (const QCameraDevice& device : QMediaDevices::videoInputs())
      found.push_back({device.id(), device.description(), facingOf(device.position())});
    return found;
  }

  std::unique_ptr<CameraSession> open(const CameraDescription& camera) override {
    // The devices are listed afresh, so a camera unplugged since cameras() was called is not found
    // and gives null.
    for (const QCameraDevice& device : QMediaDevices::videoInputs())
      if (device.id() == camera.id) return std::make_unique<SystemCameraSession>(device);
    return nullptr;
  }
};

}  // namespace

// The source holds no state, so each call can hand out a new one.
std::shared_ptr<CameraSource> systemCameraSource() { return std::make_shared<SystemCameraSource>(); }

}  // namespace quillet
