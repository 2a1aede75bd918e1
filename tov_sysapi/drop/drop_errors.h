#pragma once

#include <QString>
#include <QUrl>

#include <stdexcept>

namespace quillet {

// Why dropped content could not be read: a rule of the content or its
// address (format), a connection that must not be made (socket), a server
// answer (client), or time.
class DropReadError : public std::runtime_error {
 public:
  enum class Kind { format, socket, client, timeout };
  DropReadError(Kind kind, const QString& message, QString detail = QString())
      : std::runtime_error((detail.isEmpty() ? message : message + QStringLiteral(": ") + detail).toStdString()),
        kind_(kind),
        message_(message),
        detail_(std::move(detail)) {}
  Kind kind() const { return kind_; }
  // The fixed text, without the address or path it concerns.
  const QString& message() const { return message_; }
  const QString& detail() const { return detail_; }

 private:
  Kind kind_;
  QString message_;
  QString detail_;
};

inline constexpr qint64 kDropByteLimit = 33554432;

inline DropReadError dropByteLimitError(qint64 limit = kDropByteLimit) {
  return DropReadError(DropReadError::Kind::format,
                       QStringLiteral("Dropped content exceeds the %1 byte limit").arg(limit));
}

}  // namespace quillet
