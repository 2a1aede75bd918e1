#include <application/api/preferences/json_file_preferences_store.h>

#include <async_state/core/log_sink.h>
#include <async_state/workers/workers.h>
#include <record_kit/json/json_writer.h>
#include <tov_file_system/api/atomic_write.h>

#include <QFile>
#include <QFileInfo>

#include <exception>
#include <utility>

namespace quillet {

namespace {

bool isStoredKind(const JsonValue& value) {
  if (value.isBool() || value.isNumber() || value.isString()) return true;
  if (!value.isArray()) return false;
  for (const JsonValue& item : value.toArray())
    if (!item.isString()) return false;
  return true;
}

// Runs on a worker: copies only immutable values.
QCoro::Task<> writeFile(Workers* workers, QString path, std::string text, bool setDamagedAside) {
  auto job = [path, text = std::move(text), setDamagedAside] {
    if (setDamagedAside) {
      const QString aside = path + QStringLiteral(".damaged");
      QFile::remove(aside);
      QFile::copy(path, aside);
    }
    writeFileAtomically(path, QByteArray::fromStdString(text));
  };
  auto running = workers->run(std::move(job));
  co_await running;
}

}  // namespace

JsonFilePreferencesStore::JsonFilePreferencesStore(QString path, Scheduler& scheduler, Workers& workers)
    : path_(std::move(path)),
      workers_(workers),
      writer_(scheduler, Duration::zero(), CoalesceMode::Debounce, QStringLiteral("write the preferences")) {
  load();
}

JsonFilePreferencesStore::~JsonFilePreferencesStore() {
  if (!writer_.hasPending()) return;
  try {
    writeFileAtomically(path_, QByteArray::fromStdString(toFileText()));
  } catch (const std::exception& e) {
    logLine(LogLevel::Error, QStringLiteral("The last preferences could not be written"), QString::fromUtf8(e.what()));
  }
}

void JsonFilePreferencesStore::load() {
  if (!QFileInfo::exists(path_)) return;
  JsonValue root;
  try {
    root = JsonValue::parse(readWholeFile(path_).toStdString());
  } catch (const std::exception& e) {
    logLine(LogLevel::Error, QStringLiteral("The preferences file could not be read; starting with defaults"),
            QString::fromUtf8(e.what()));
    setDamagedAside_ = true;
    return;
  }
  if (!root.isObject()) {
    logLine(LogLevel::Error, QStringLiteral("The preferences file holds no JSON object; starting with defaults"),
            path_);
    setDamagedAside_ = true;
    return;
  }
  for (const auto& [key, value] : root.toObject()) {
    if (isStoredKind(value))
      values_.insert_or_assign(key, value);
    else
      logLine(LogLevel::Warning, QStringLiteral("Dropped a preference of an unsupported kind"), key);
  }
}

const JsonValue* JsonFilePreferencesStore::find(const QString& key) const {
  const auto it = values_.find(key);
  return it == values_.end() ? nullptr : &it->second;
}

QCoro::Task<> JsonFilePreferencesStore::commit(PreferenceChanges changes) {
  for (const auto& change : changes.changes()) {
    if (change.value)
      values_.insert_or_assign(change.key, *change.value);
    else
      values_.erase(change.key);
  }
  // The job reads the values when it starts, so a write that was superseded
  // while waiting goes out with everything committed since.
  return writer_.schedule([this] { return writeLatest(); });
}

QCoro::Task<> JsonFilePreferencesStore::writeLatest() {
  const bool setAside = std::exchange(setDamagedAside_, false);
  return writeFile(&workers_, path_, toFileText(), setAside);
}

std::string JsonFilePreferencesStore::toFileText() const {
  std::string out;
  JsonWriter writer(out);
  writer.beginObject();
  for (const auto& [key, value] : values_) {
    writer.key(key);
    writer.value(value);
  }
  writer.endObject();
  return out;
}

}  // namespace quillet
