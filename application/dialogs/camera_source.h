#pragma once

// The computer's cameras as the camera dialog sees them. The system's cameras
// are reached through Qt Multimedia, which only the one source file that
// implements systemCameraSource() includes; tests give a source of their own.

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quillet {

enum class CameraFacing { front, back, external };

struct CameraDescription {
  // What the source opens it by.
  QByteArray id;
  QString name;
  CameraFacing facing = CameraFacing::external;
};

// One opened camera. Its callbacks come on the thread that made it, at most
// once per request, and never after close() or destruction.
class CameraSession {
 public:
  virtual ~CameraSession() = default;
  // Starts the camera at its highest resolution; `ready` gets none once it
  // runs, or the text of what went wrong.
  virtual void start(std::function<void(std::optional<QString> error)> ready) = 0;
  // Takes one picture into memory, encoded; `done` gets the bytes, or none
  // and the text of what went wrong. Nothing is written to disk.
  virtual void capture(std::function<void(std::optional<QByteArray> photo, QString error)> done) = 0;
  virtual void close() = 0;
};

class CameraSource {
 public:
  virtual ~CameraSource() = default;
  // The cameras in the system's order; throws std::runtime_error when they
  // cannot be listed.
  virtual std::vector<CameraDescription> cameras() = 0;
  virtual std::unique_ptr<CameraSession> open(const CameraDescription& camera) = 0;
};

// The cameras of this computer.
std::shared_ptr<CameraSource> systemCameraSource();

}  // namespace quillet
