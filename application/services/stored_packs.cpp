/*
 * Lists a pack store's keys, reads each pack in turn and flattens the packs' components into one
 * list. readStoredComponents builds on readStoredPacks and then derives the pack names from the
 * components found.
 */
#include <application/services/stored_packs.h>

#include <async_state/core/log_sink.h>
#include <quillet_api/helpers/pack_items.h>
#include <application/services/typed_file_systems.h>

#include <algorithm>

namespace quillet {

QCoro::Task<StoredPacks> readStoredPacks(std::shared_ptr<QuilletFileSystem::NoteDataSystem> store) {
  StoredPacks result;
  auto initializing = store->initialize();
  co_await initializing;
  auto listing = store->getKeys();
  const QStringList keys = co_await listing;
  for (const QString& listed : keys) {
    // Starts as the listed name, so the warning and unreadable have a key even when normalising
    // throws.
    QString key = listed;
    try {
      key = QuilletFileSystem::NoteDataSystem::normalizeRelativePath(listed);
      auto reading = store->getFile(key);
      std::optional<NoteData> pack = co_await reading;
      // A key without a pack is passed over; it does not count as unreadable.
      if (pack) result.packs.emplace_back(key, std::move(*pack));
    } catch (const std::exception& error) {
      logLine(LogLevel::Warning, QStringLiteral("The pack %1 could not be read").arg(key),
              QString::fromUtf8(error.what()));
      result.unreadable.push_back(key);
    }
  }
  co_return result;
}

QCoro::Task<StoredComponents> readStoredComponents(std::shared_ptr<QuilletFileSystem::NoteDataSystem> store) {
  StoredComponents result;
  try {
    auto reading = readStoredPacks(std::move(store));
    const StoredPacks stored = co_await reading;
    result.components = packItemsOf<QuilletComponent>(stored.packs, getNamedComponents);
  } catch (const std::exception& error) {
    logLine(LogLevel::Warning, QStringLiteral("The components could not be listed"), QString::fromUtf8(error.what()));
  }
  for (const PackItem<QuilletComponent>& component : result.components) {
    const QString& key = component.namespace_();
    // Keeps the first entry per namespace: components from a, a, b give packs a, b. A pack without
    // components never appears.
    if (std::any_of(result.packs.begin(), result.packs.end(), [&key](const auto& pack) { return pack.first == key; }))
      continue;
    result.packs.emplace_back(key, getPackDisplayName(component.pack(), key));
  }
  co_return result;
}

}  // namespace quillet
