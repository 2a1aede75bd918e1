#include <application/api/preferences/json_file_preferences_store.h>

#include <application/api/preferences/salvaged_json_object.h>
#include <async_state/core/failure.h>
#include <async_state/core/log_sink.h>
#include <async_state/workers/workers.h>
#include <record_kit/json/json_writer.h>
#include <tov_file_system/api/atomic_write.h>
#include <tov_file_system/api/file_system_errors.h>

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <mutex>
#include <utility>
#include <vector>

namespace quillet {

// What the writes share: they take turns, and a write that was overtaken by
// a newer one (the store's last write at its end) writes nothing.
struct PreferencesFileState {
  std::mutex mutex;
  std::uint64_t written = 0;  // the number of the newest write on disk
  // The file could not be read whole, and no write has kept it aside yet.
  bool setDamagedAside = false;
};

struct JsonFilePreferencesStore::WriteReport {
  std::function<void(const QString&)> tell;
  bool told = false;
};

namespace {

bool isStoredKind(const JsonValue& value) {
  if (value.isBool() || value.isNumber() || value.isString()) return true;
  if (!value.isArray()) return false;
  for (const JsonValue& item : value.toArray())
    if (!item.isString()) return false;
  return true;
}

QString damagedPath(const QString& path) { return path + QStringLiteral(".damaged"); }

// The damaged original goes aside before anything replaces it; when it
// cannot, nothing is written, so it is never lost.
void writePreferencesFile(PreferencesFileState& state, const QString& path, const std::string& text,
                          std::uint64_t number) {
  const std::lock_guard lock(state.mutex);
  if (number <= state.written) return;
  if (qint64(text.size()) > JsonFilePreferencesStore::kMaxFileBytes)
    throw FileSystemError(QStringLiteral("The preferences are too large to be written"), path);
  if (state.setDamagedAside && QFileInfo::exists(path)) {
    const QString aside = damagedPath(path);
    if ((QFileInfo::exists(aside) && !QFile::remove(aside)) || !QFile::copy(path, aside))
      throw FileSystemError(QStringLiteral("The damaged preferences file could not be kept aside"), aside);
  }
  state.setDamagedAside = false;
  writeFileAtomically(path, QByteArray::fromStdString(text));
  state.written = number;
}

// Runs on a worker: copies only immutable values and the shared state. A
// failure is told to the user once, until a write succeeds again.
template <class Report>
QCoro::Task<> writeOnWorker(Workers* workers, std::shared_ptr<PreferencesFileState> state, QString path,
                            std::string text, std::uint64_t number, std::shared_ptr<Report> report) {
  auto job = [state = std::move(state), path, text = std::move(text), number] {
    writePreferencesFile(*state, path, text, number);
  };
  std::exception_ptr failure;
  try {
    auto running = workers->run(std::move(job));
    co_await running;
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) {
    report->told = false;
    co_return;
  }
  if (!report->told && report->tell) {
    report->told = true;
    report->tell(QStringLiteral("The settings could not be saved (%1). Changes to them are lost when the program "
                                "closes unless a later save succeeds.")
                     .arg(describeException(failure)));
  }
  std::rethrow_exception(failure);
}

}  // namespace

JsonFilePreferencesStore::JsonFilePreferencesStore(QString path, Scheduler& scheduler, Workers& workers)
    : path_(std::move(path)),
      workers_(workers),
      file_(std::make_shared<PreferencesFileState>()),
      report_(std::make_shared<WriteReport>()),
      writer_(scheduler, Duration::zero(), CoalesceMode::Debounce, QStringLiteral("write the preferences")) {
  load();
}

JsonFilePreferencesStore::~JsonFilePreferencesStore() {
  if (!writer_.hasPending()) return;
  try {
    writePreferencesFile(*file_, path_, toFileText(), ++writes_);
  } catch (const std::exception& e) {
    logLine(LogLevel::Error, QStringLiteral("The last preferences could not be written"), QString::fromUtf8(e.what()));
  }
}

void JsonFilePreferencesStore::load() {
  QFile file(path_);
  if (!file.exists()) return;
  if (!file.open(QIODevice::ReadOnly)) {
    logLine(LogLevel::Error, QStringLiteral("The preferences file could not be read; starting with defaults"),
            QStringLiteral("%1: %2").arg(path_, file.errorString()));
    damaged(true);
    return;
  }
  // A file grown beyond any real set of preferences is read as a damaged one
  // is, within a bound: a part of it mapped, what fits kept key by key.
  const bool oversized = file.size() > kMaxFileBytes;
  QByteArray bytes;
  std::string_view text;
  if (oversized) {
    const qint64 part = std::min(file.size(), kMaxReadBytes);
    if (const uchar* mapped = file.map(0, part)) {
      text = std::string_view(reinterpret_cast<const char*>(mapped), std::size_t(part));
    } else {
      bytes = file.read(part);
      text = std::string_view(bytes.constData(), std::size_t(bytes.size()));
    }
  } else {
    bytes = file.read(kMaxFileBytes + 1);
    text = std::string_view(bytes.constData(), std::size_t(bytes.size()));
  }

  std::vector<std::pair<QString, JsonValue>> members;
  bool whole = true;
  const auto salvage = [&](const QString& why) {
    // Read key by key: one bad byte costs the value that holds it, not every setting.
    SalvagedJsonObject salvaged = salvageJsonObject(text, oversized ? kMaxKeptBytes : SIZE_MAX);
    logLine(LogLevel::Error, QStringLiteral("The preferences file is damaged; keeping what can be read"),
            why + u'\n' + salvaged.problems.join(u'\n'));
    members = std::move(salvaged.members);
    whole = false;
    return salvaged.isObject;
  };
  if (oversized) {
    if (!salvage(QStringLiteral("%1 is larger than %2 bytes").arg(path_).arg(kMaxFileBytes))) {
      damaged(true);
      return;
    }
  } else {
    try {
      const JsonValue root = JsonValue::parse(text);
      if (!root.isObject()) {
        logLine(LogLevel::Error, QStringLiteral("The preferences file holds no JSON object; starting with defaults"),
                path_);
        damaged(true);
        return;
      }
      for (const auto& [key, value] : root.toObject()) members.emplace_back(key, value);
    } catch (const std::exception& e) {
      if (!salvage(QString::fromUtf8(e.what()))) {
        damaged(true);
        return;
      }
    }
  }
  for (auto& [key, value] : members) {
    if (isStoredKind(value)) {
      values_.insert_or_assign(key, std::move(value));
    } else {
      logLine(LogLevel::Warning, QStringLiteral("Dropped a preference of an unsupported kind"), key);
      whole = false;
    }
  }
  if (!whole) damaged(values_.empty());
}

void JsonFilePreferencesStore::damaged(bool nothingRead) {
  // The original goes aside now, so that what the user is told is what was
  // done; when it cannot, no write replaces it.
  const QString aside = damagedPath(path_);
  const bool keptAside = (!QFileInfo::exists(aside) || QFile::remove(aside)) && QFile::copy(path_, aside);
  file_->setDamagedAside = !keptAside;
  const QString name = QFileInfo(aside).fileName();
  const QString lost = nothingRead ? QStringLiteral("The settings could not be read, so every setting is back to its "
                                                    "default.")
                                   : QStringLiteral("Some settings could not be read and are back to their defaults.");
  if (keptAside) {
    readProblem_ = lost + QStringLiteral(" The damaged settings file is kept as \"%1\".").arg(name);
  } else {
    logLine(LogLevel::Error, QStringLiteral("The damaged preferences file could not be kept aside"), aside);
    readProblem_ = lost + QStringLiteral(" The damaged settings file could not be copied aside as \"%1\", so it is "
                                         "left as it is and changed settings are not saved.")
                              .arg(name);
  }
}

void JsonFilePreferencesStore::onWriteFailure(std::function<void(const QString& sentence)> tell) {
  report_->tell = std::move(tell);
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
  return writeOnWorker(&workers_, file_, path_, toFileText(), ++writes_, report_);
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
