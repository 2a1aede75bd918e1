/*
 * Composes the what() text of both error types in the base-class initialiser, which runs before
 * the members take over the strings by move.
 */
#include <tov_file_system/api/file_system_errors.h>

namespace quillet {

InvalidArgumentError::InvalidArgumentError(QString name, QString message, QString invalidValue)
    : std::invalid_argument(
          QStringLiteral("Invalid argument (%1): %2: \"%3\"").arg(name, message, invalidValue).toStdString()),
      name_(std::move(name)),
      message_(std::move(message)),
      invalidValue_(std::move(invalidValue)) {}

// Path "/a" and detail "gone" give "message, path = '/a' (gone)"; an empty path or detail drops
// its part.
FileSystemError::FileSystemError(QString message, QString path, QString detail)
    : std::runtime_error(((path.isEmpty() ? message : QStringLiteral("%1, path = '%2'").arg(message, path)) +
                          (detail.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(detail)))
                             .toStdString()),
      message_(std::move(message)),
      path_(std::move(path)),
      detail_(std::move(detail)) {}

}  // namespace quillet
