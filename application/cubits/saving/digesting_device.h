#pragma once

#include <quillet_api/helpers/content_digest.h>

#include <QIODevice>

namespace quillet {

// Passes every write on to another device and digests what it accepted, so
// that a file written as a stream gets its content key without a second
// pass over its bytes.
class DigestingDevice final : public QIODevice {
 public:
  explicit DigestingDevice(QIODevice& target);

  bool isSequential() const override { return true; }
  // The contentDigest of the bytes written; call once, after the last write.
  QString digest() { return digester_.finish(); }

 protected:
  qint64 readData(char*, qint64) override { return -1; }
  qint64 writeData(const char* data, qint64 size) override;

 private:
  QIODevice& target_;
  ContentDigester digester_;
};

}  // namespace quillet
