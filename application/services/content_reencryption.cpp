/*
 * Rewrites stored documents, templates and packs from an old encryption password to a new one, one
 * file at a time. reencryptStoredContent first walks the documents tree and then each keyed store;
 * both walks read the bytes, pass them to reencrypted and store what it gives back. A shared Run
 * carries the passwords, the progress count and the result through the walks. A file that throws
 * is noted and the walk goes on, whereas an error from initializing or listing a store ends the
 * run.
 */
#include <application/services/content_reencryption.h>

#include <application/services/quillet_file_system.h>

#include <async_state/core/log_sink.h>
#include <quillet_api/models/document/note_data.h>
#include <quillet_api/models/document/note_file.h>
#include <tov_file_system/api/directory_file_system.h>
#include <tov_file_system/api/key_file_system.h>
#include <application/services/typed_file_systems.h>

#include <exception>
#include <optional>
#include <utility>

namespace quillet {

namespace {

// Lives in the coroutine frame of reencryptStoredContent, which awaits each walk before it goes
// on, so the walks may hold a plain pointer to it.
struct Run {
  QString oldPassword;
  QString newPassword;
  std::function<void(int)> onProgress;
  ReencryptionResult result;
  int done = 0;

  void step() {
    // Counts files looked at, rewritten or not: three documents and two templates report 1 to 5.
    // Folders are not counted.
    ++done;
    if (onProgress) onProgress(done);
  }
};

// The new bytes, or none when the content is not ours to rewrite (not
// encrypted, or the old password does not open it).
std::optional<QByteArray> reencrypted(Run& run, const QString& name, const QByteArray& bytes) {
  const NoteFile file(bytes);
  if (!file.isEncrypted()) return std::nullopt;
  const NoteLoadResult loaded = file.loadResult(run.oldPassword);
  // Content that decrypts to an invalid document is handled like a wrong password: it is listed in
  // notOpened and nothing is written.
  if (!loaded || !loaded.document->isValid()) {
    run.result.notOpened.append(name);
    return std::nullopt;
  }
  QByteArray out = loaded.document->changePassword(run.newPassword).exportAsBytes();
  // What is written must open with the new password, or the old bytes stay.
  const std::optional<NoteData> check = NoteFile(out).load(run.newPassword);
  if (!check || !check->isValid()) {
    run.result.failed.append(name + QStringLiteral(": the rewritten document did not open again"));
    return std::nullopt;
  }
  return out;
}

void noteFailure(Run& run, const QString& name, const std::exception_ptr& error) {
  QString why = QStringLiteral("unknown error");
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    why = QString::fromUtf8(e.what());
  } catch (...) {
  }
  logLine(LogLevel::Warning, QStringLiteral("A stored file keeps its old document encryption password"), why);
  run.result.failed.append(name + QStringLiteral(": ") + why);
}

QCoro::Task<> reencryptFolder(std::shared_ptr<DirectoryFileSystem> store, QString path, Run* run) {
  auto listing = store->getAsset(path, FetchOptions{.listLevel = 0, .readData = false});
  const auto folder = co_await listing;
  // A path that is gone or is no folder is passed over in silence, so a missing root gives an
  // empty result and no error.
  if (!folder || !folder->asDirectory()) co_return;
  for (const auto& child : folder->asDirectory()->assets()) {
    const QString childPath = child.location().path();
    if (child.isDirectory()) {
      auto walking = reencryptFolder(store, childPath, run);
      co_await walking;
      continue;
    }
    std::exception_ptr error;
    try {
      auto reading = store->getAsset(childPath, FetchOptions{.listLevel = 0, .readData = true});
      const auto file = co_await reading;
      // A file that vanished after the listing, or came back without data, is neither rewritten
      // nor listed as failed, but it still counts as a step.
      const std::optional<QByteArray> data = file && file->asFile() ? file->asFile()->data() : std::nullopt;
      if (data) {
        if (std::optional<QByteArray> bytes = reencrypted(*run, childPath, *data)) {
          auto writing = store->updateFile(childPath, std::move(*bytes));
          co_await writing;
          // Raised only once the write has finished; a write that throws skips this line and lands
          // in failed instead.
          ++run->result.reencrypted;
        }
      }
    } catch (...) {
      error = std::current_exception();
    }
    if (error) noteFailure(*run, childPath, error);
    run->step();
  }
}

QCoro::Task<> reencryptKeys(std::shared_ptr<KeyFileSystem> store, Run* run) {
  auto initializing = store->initialize();
  co_await initializing;
  auto listing = store->getKeys();
  const QStringList keys = co_await listing;
  for (const QString& key : keys) {
    std::exception_ptr error;
    try {
      auto reading = store->getFile(key);
      const std::optional<QByteArray> data = co_await reading;
      if (data) {
        // Each key gets the same treatment as a file of the tree, with the key itself as the name
        // shown in the result.
        if (std::optional<QByteArray> bytes = reencrypted(*run, key, *data)) {
          auto writing = store->updateFile(key, std::move(*bytes));
          co_await writing;
          ++run->result.reencrypted;
        }
      }
    } catch (...) {
      error = std::current_exception();
    }
    if (error) noteFailure(*run, key, error);
    run->step();
  }
}

}  // namespace

ReencryptionStores connectionReencryptionStores(QuilletFileSystem& fileSystem, const ExternalStorage& connection) {
  ReencryptionStores stores;
  stores.documents = fileSystem.buildDocumentSystem(connection)->fileSystem();
  stores.keyed.push_back(fileSystem.buildTemplateSystem(connection)->fileSystem());
  stores.keyed.push_back(fileSystem.buildPackSystem(connection)->fileSystem());
  return stores;
}

QCoro::Task<ReencryptionResult> reencryptStoredContent(ReencryptionStores stores, QString oldPassword,
                                                       QString newPassword, std::function<void(int done)> onProgress) {
  Run run{std::move(oldPassword), std::move(newPassword), std::move(onProgress), {}, 0};
  if (stores.documents) {
    auto initializing = stores.documents->initialize();
    co_await initializing;
    auto walking = reencryptFolder(stores.documents, QStringLiteral("/"), &run);
    co_await walking;
  }
  for (const auto& store : stores.keyed) {
    if (!store) continue;
    auto walking = reencryptKeys(store, &run);
    co_await walking;
  }
  co_return std::move(run.result);
}

}  // namespace quillet
