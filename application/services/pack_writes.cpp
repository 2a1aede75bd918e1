#include <application/services/pack_writes.h>

#include <async_state/async/async_mutex.h>
#include <application/services/typed_file_systems.h>

#include <cstdint>
#include <map>
#include <utility>

namespace quillet {

namespace {

struct KeyWrites {
  AsyncMutex lock;
  std::uint64_t latest = 0;
  std::uint64_t users = 0;
};

using WritesKey = std::pair<const void*, QString>;

// UI thread only, like the stores; an entry lives while a write of its key is pending.
std::map<WritesKey, std::shared_ptr<KeyWrites>>& pendingWrites() {
  static std::map<WritesKey, std::shared_ptr<KeyWrites>> writes;
  return writes;
}

// Drops the entry when the last pending write of its key ends.
struct WritesUse {
  WritesKey key;
  std::shared_ptr<KeyWrites> writes;
  ~WritesUse() {
    if (--writes->users == 0) pendingWrites().erase(key);
  }
};

}  // namespace

QCoro::Task<> writePackLatest(std::shared_ptr<QuilletFileSystem::NoteDataSystem> store, QString key, NoteData pack) {
  const WritesKey id{store.get(), key};
  std::shared_ptr<KeyWrites>& slot = pendingWrites()[id];
  if (!slot) slot = std::make_shared<KeyWrites>();
  WritesUse use{id, slot};
  ++use.writes->users;
  const std::uint64_t mine = ++use.writes->latest;
  auto locking = use.writes->lock.lock();
  AsyncMutexLock held = co_await locking;
  // A newer pack is queued behind this one and will be written instead.
  if (mine != use.writes->latest) co_return;
  auto initializing = store->initialize();
  co_await initializing;
  auto checking = store->hasKey(key);
  const bool stored = co_await checking;
  if (!stored) {
    auto creating = store->createFile(key, std::move(pack));
    co_await creating;
    co_return;
  }
  auto updating = store->updateFile(key, std::move(pack));
  co_await updating;
}

}  // namespace quillet
