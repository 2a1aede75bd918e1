#pragma once

#include <application/api/preferences/preferences_store.h>
#include <async_state/runners/coalesced_async_runner.h>

#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace quillet {

class Scheduler;
class Workers;
struct PreferencesFileState;

// The preferences store as one JSON object in a file, written whole and
// atomically on a worker thread: a failed or interrupted write leaves the
// previous file intact. Writes never overlap; changes committed while a write
// runs go out together in the next one, which always holds the latest values.
class JsonFilePreferencesStore final : public PreferencesStore {
 public:
  // A larger file is not read, and no larger one is written.
  static constexpr qint64 kMaxFileBytes = 4 * 1024 * 1024;

  // Loads the file at once. A missing file is an empty store. Of a damaged
  // file (a bad byte, a number no double holds, a cut-off end) every value
  // that can be read is kept, key by key; a file that holds no JSON object,
  // or more than kMaxFileBytes, reads as empty. Values of a kind the store
  // does not keep are dropped. Whatever is dropped is logged, and the
  // original is kept beside the file as "<path>.damaged" before any write
  // replaces it; `readProblem` then holds the notice for the user.
  JsonFilePreferencesStore(QString path, Scheduler& scheduler, Workers& workers);
  // A write still waiting to start is done here, on the calling thread, so
  // that changes committed just before the end of a run are not lost.
  ~JsonFilePreferencesStore() override;

  // What the user is told once when the file could not be read whole.
  const std::optional<QString>& readProblem() const { return readProblem_; }

  const JsonValue* find(const QString& key) const override;
  QCoro::Task<> commit(PreferenceChanges changes) override;

  const QString& path() const { return path_; }
  // The file's text for the current values.
  std::string toFileText() const;

 private:
  void load();
  void damaged(bool nothingRead);
  QCoro::Task<> writeLatest();

  QString path_;
  Workers& workers_;
  std::map<QString, JsonValue> values_;
  // Shared with the writes on the workers, which may outlive the store.
  std::shared_ptr<PreferencesFileState> file_;
  std::uint64_t writes_ = 0;
  std::optional<QString> readProblem_;
  CoalescedAsyncRunner writer_;
};

}  // namespace quillet
