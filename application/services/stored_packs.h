#pragma once

// The packs stored in one pack store, read one by one: a pack that cannot be
// read is named and left out, so the others still show.

#include <application/services/quillet_file_system.h>
#include <quillet_api/models/pack/pack_item.h>
#include <quillet_api/models/pack/quillet_component.h>

#include <QStringList>

#include <qcoro/qcorotask.h>

#include <vector>

namespace quillet {

struct StoredPacks {
  // (key without the leading "/", pack), in the store's order.
  std::vector<QuilletFileSystem::PackEntry> packs;
  // The keys whose pack could not be read.
  QStringList unreadable;
};

// Initialises the store first; a listing that fails as a whole throws.
QCoro::Task<StoredPacks> readStoredPacks(std::shared_ptr<QuilletFileSystem::NoteDataSystem> store);

// The pack items of every pack, pack after pack, each in the pack's order;
// named gives a pack's readable items.
template <PackAsset T, class Named>
std::vector<PackItem<T>> packItemsOf(const std::vector<QuilletFileSystem::PackEntry>& packs, Named named) {
  std::vector<PackItem<T>> items;
  for (const QuilletFileSystem::PackEntry& entry : packs)
    for (const NamedItem<T>& item : named(entry.second)) items.push_back(toPack(item, entry.second, entry.first));
  return items;
}

// Every component of a store's packs and the packs that hold any.
struct StoredComponents {
  std::vector<PackItem<QuilletComponent>> components;
  // (namespace, display name) of every pack with components, in list order.
  std::vector<std::pair<QString, QString>> packs;
};

// A store that cannot be listed gives no components; the failure is logged.
QCoro::Task<StoredComponents> readStoredComponents(std::shared_ptr<QuilletFileSystem::NoteDataSystem> store);

}  // namespace quillet
