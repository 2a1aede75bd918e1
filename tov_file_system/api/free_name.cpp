/*
 * Finds a free name by asking exists about one candidate at a time; the answer reserves nothing,
 * so the name is free only as of that check.
 */
#include <tov_file_system/api/free_name.h>

#include <tov_file_system/api/file_system_errors.h>
#include <tov_file_system_api/location/universal_path.h>

namespace quillet {

QCoro::Task<QString> findFreeName(QString path, std::function<QCoro::Task<bool>(QString)> exists) {
  const QString directory = upath::dirname(path);
  const QString extension = upath::extension(path);
  const QString base = upath::basenameWithoutExtension(path);
  QString candidate = upath::join(directory, base + extension);
  // A bound, so that a store that claims every name cannot hang the caller.
  constexpr int kMaxAttempts = 1'000'000;
  // The first pass tests the plain name, and the suffix made in pass n is tested in pass n + 1.
  for (int n = 1; n <= kMaxAttempts; ++n) {
    auto checking = exists(candidate);
    if (!co_await checking) co_return candidate;
    candidate = upath::join(directory, QStringLiteral("%1 (%2)%3").arg(base).arg(n).arg(extension));
  }
  throw FileSystemError(QStringLiteral("No free name found"), path);
}

}  // namespace quillet
