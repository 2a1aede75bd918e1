#pragma once

#include <application/api/preferences/preferences_store.h>
#include <async_state/runners/coalesced_async_runner.h>

#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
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
  // No larger file is written; a larger one is read as a damaged one is.
  static constexpr qint64 kMaxFileBytes = 4 * 1024 * 1024;
  // Of a larger file, this much is read at most (mapped, not copied), and
  // its values are kept while they fit in three quarters of kMaxFileBytes,
  // so that what was kept can be written again.
  static constexpr qint64 kMaxReadBytes = 64 * 1024 * 1024;
  static constexpr std::size_t kMaxKeptBytes = std::size_t(kMaxFileBytes) / 4 * 3;

  // Loads the file at once. A missing file is an empty store. Of a damaged
  // file (a bad byte, a number no double holds, a cut-off end) or one larger
  // than kMaxFileBytes every value that can be read is kept, key by key; a
  // file that holds no JSON object reads as empty. Values of a kind the
  // store does not keep are dropped. Whatever is dropped is logged, the
  // original is copied beside the file as "<path>.damaged" at once, and
  // `readProblem` holds the notice for the user, which says whether that
  // copy was made (without it, nothing is written over the original).
  JsonFilePreferencesStore(QString path, Scheduler& scheduler, Workers& workers);
  // A write still waiting to start is done here, on the calling thread, so
  // that changes committed just before the end of a run are not lost.
  ~JsonFilePreferencesStore() override;

  // What the user is told once when the file could not be read whole.
  const std::optional<QString>& readProblem() const { return readProblem_; }
  // Told, once, the sentence for the user when a write fails (a full disk);
  // told again only after a write has succeeded since. The failure still
  // reaches the write's caller and the log.
  void onWriteFailure(std::function<void(const QString& sentence)> tell);

  const JsonValue* find(const QString& key) const override;
  QCoro::Task<> commit(PreferenceChanges changes) override;

  const QString& path() const { return path_; }
  // The file's text for the current values.
  std::string toFileText() const;

 private:
  void load();
  void damaged(bool nothingRead);
  QCoro::Task<> writeLatest();

  struct WriteReport;

  QString path_;
  Workers& workers_;
  std::map<QString, JsonValue> values_;
  // Shared with the writes on the workers, which may outlive the store.
  std::shared_ptr<PreferencesFileState> file_;
  std::uint64_t writes_ = 0;
  std::optional<QString> readProblem_;
  // Shared with the writes, which may end after the store.
  std::shared_ptr<WriteReport> report_;
  CoalescedAsyncRunner writer_;
};

}  // namespace quillet
