#include <application/services/stored_packs.h>

#include <async_state/core/log_sink.h>
#include <tov_file_system/api/typed_key_file_system.h>

namespace quillet {

QCoro::Task<StoredPacks> readStoredPacks(std::shared_ptr<QuilletFileSystem::NoteDataSystem> store) {
  StoredPacks result;
  auto initializing = store->initialize();
  co_await initializing;
  auto listing = store->getKeys();
  const QStringList keys = co_await listing;
  for (const QString& listed : keys) {
    QString key = listed;
    try {
      key = QuilletFileSystem::NoteDataSystem::normalizeRelativePath(listed);
      auto reading = store->getFile(key);
      std::optional<NoteData> pack = co_await reading;
      if (pack) result.packs.emplace_back(key, std::move(*pack));
    } catch (const std::exception& error) {
      logLine(LogLevel::Warning, QStringLiteral("The pack %1 could not be read").arg(key),
              QString::fromUtf8(error.what()));
      result.unreadable.push_back(key);
    }
  }
  co_return result;
}

}  // namespace quillet
