/*
 * Keeps passwords in a hash keyed by the storage's identifier, so storages with equal identifiers
 * share one entry.
 */
#include <tov_file_system/models/password_storage.h>

namespace quillet {

QCoro::Task<std::optional<QString>> InMemoryPasswordStorage::read(ExternalStorage storage) {
  const auto it = passwords_.constFind(storage.identifier());
  // A stored empty password is still returned; a missing entry alone gives none.
  if (it == passwords_.constEnd()) co_return std::nullopt;
  co_return QString(*it);
}

QCoro::Task<> InMemoryPasswordStorage::write(ExternalStorage storage, QString password) {
  passwords_.insert(storage.identifier(), password);
  co_return;
}

QCoro::Task<> InMemoryPasswordStorage::remove(ExternalStorage storage) {
  passwords_.remove(storage.identifier());
  co_return;
}

}  // namespace quillet
