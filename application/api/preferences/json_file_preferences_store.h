#pragma once

#include <application/api/preferences/preferences_store.h>
#include <async_state/runners/coalesced_async_runner.h>

#include <QString>

#include <map>
#include <string>

namespace quillet {

class Scheduler;
class Workers;

// The preferences store as one JSON object in a file, written whole and
// atomically on a worker thread: a failed or interrupted write leaves the
// previous file intact. Writes never overlap; changes committed while a write
// runs go out together in the next one, which always holds the latest values.
class JsonFilePreferencesStore final : public PreferencesStore {
 public:
  // Loads the file at once. A missing file is an empty store. A damaged file
  // (not a JSON object) is logged, reads as empty, and is kept beside the new
  // one as "<path>.damaged" when the store is first written. Values of a kind
  // the store does not keep are dropped with a log line.
  JsonFilePreferencesStore(QString path, Scheduler& scheduler, Workers& workers);
  // A write still waiting to start is done here, on the calling thread, so
  // that changes committed just before the end of a run are not lost.
  ~JsonFilePreferencesStore() override;

  const JsonValue* find(const QString& key) const override;
  QCoro::Task<> commit(PreferenceChanges changes) override;

  const QString& path() const { return path_; }
  // The file's text for the current values.
  std::string toFileText() const;

 private:
  void load();
  QCoro::Task<> writeLatest();

  QString path_;
  Workers& workers_;
  std::map<QString, JsonValue> values_;
  bool setDamagedAside_ = false;
  CoalescedAsyncRunner writer_;
};

}  // namespace quillet
