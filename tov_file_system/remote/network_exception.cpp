/*
 * Gives each error type a text and builds the one line that std::runtime_error holds and toString
 * reads back.
 */
#include <tov_file_system/remote/network_exception.h>

namespace quillet {

QString toString(NetworkErrorType type) {
  switch (type) {
    case NetworkErrorType::connection: return QStringLiteral("NetworkErrorType.connection");
    case NetworkErrorType::timeout: return QStringLiteral("NetworkErrorType.timeout");
    case NetworkErrorType::ssl: return QStringLiteral("NetworkErrorType.ssl");
    case NetworkErrorType::server: return QStringLiteral("NetworkErrorType.server");
    case NetworkErrorType::client: return QStringLiteral("NetworkErrorType.client");
    case NetworkErrorType::authentication: return QStringLiteral("NetworkErrorType.authentication");
  }
  // Reached only by a value outside the enum, since the switch names each enumerator.
  return {};
}

// The base is initialised before the members, so message is still whole when the text is built and
// is moved only afterwards. Status code and cause are not part of the text.
NetworkException::NetworkException(QString message, NetworkErrorType type, std::optional<int> statusCode, QString cause)
    : std::runtime_error(
          (QStringLiteral("NetworkException: ") + message + QStringLiteral(" (type: ") + quillet::toString(type) + u')')
              .toStdString()),
      message_(std::move(message)),
      type_(type),
      statusCode_(statusCode),
      cause_(std::move(cause)) {}

QString NetworkException::toString() const { return QString::fromStdString(what()); }

}  // namespace quillet
