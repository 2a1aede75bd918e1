#pragma once

// The save state of the open document and the one procedure that writes it
// to storage: one save at a time, autosaves optionally coalesced behind a
// delay, the encoding in a background worker, the bytes written through the
// document's storage connection. UI thread only.

#include <application/cubits/saving/document_save_state.h>
#include <application/bloc/document_state.h>
#include <async_state/async/async_mutex.h>
#include <async_state/async/completer.h>
#include <async_state/async/task_scope.h>
#include <async_state/state/holder.h>
#include <async_state/time/scheduler.h>

#include <QByteArray>
#include <QString>
#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

namespace quillet {

class CollaborationChannel;
class NoteData;
class NoteFile;
class QuilletFileSystem;
class Scheduler;
class SettingsCubit;
class Workers;

// What saving asks of the editor session, which stores the view state
// beside the document.
class SaveSessionStore {
 public:
  virtual ~SaveSessionStore() = default;
  virtual QCoro::Task<> saveNow(std::optional<QString> pathKey = std::nullopt,
                                std::optional<QString> contentHash = std::nullopt) = 0;
};

// The stored file of a document and the content hash of its bytes.
struct EncodedDocument {
  QByteArray bytes;
  QString contentHash;
};

class DocumentSaveCubit {
 public:
  struct SaveOptions {
    bool force = false;
    bool isAutosave = false;
    // An autosave for an edit still under way (a label being typed): it
    // waits the autosave delay, at least a second, however autosaves are
    // set, so that typing is not written key by key.
    bool editInProgress = false;
    // Save to this location instead of the current one.
    std::optional<AssetLocation> location;
    // A new document name.
    std::optional<QString> name;
  };
  struct StateChange {
    std::optional<SaveState> saved;
    std::optional<AssetLocation> location;
    std::optional<bool> isCreating;
    // An absoluteRead document stays absoluteRead whatever saved says.
    bool keepRead = false;
  };

  // The stores of the document's connections come from fileSystem.
  DocumentSaveCubit(SettingsCubit& settings, std::shared_ptr<QuilletFileSystem> fileSystem, Scheduler& scheduler,
                    Workers& workers, DocumentSaveState initial,
                    std::optional<QString> initialDirectory = std::nullopt);
  DocumentSaveCubit(const DocumentSaveCubit&) = delete;
  DocumentSaveCubit& operator=(const DocumentSaveCubit&) = delete;

  const DocumentSaveState& state() const { return holder_.state(); }
  Holder<DocumentSaveState>& holder() { return holder_; }
  bool isClosed() const { return holder_.isClosed(); }
  // A save still running stops at its next check and leaves the state alone;
  // an autosave waiting out its delay stops waiting, so nothing it holds
  // outlives the document.
  void close();

  void setSaveState(StateChange change);
  void setDelayed(bool delayed);
  void changeFullScreen(bool fullScreen);

  // Whether an edit may be saved without the user asking.
  bool hasAutosave(const CollaborationChannel* collaboration) const;

  // What every write waits for before it reads the document: the editor
  // writes an edit still under way into it there.
  void setBeforeWrite(std::function<QCoro::Task<>()> settle) { beforeWrite_ = std::move(settle); }

  // The location the document is stored at afterwards; the empty location
  // when nothing was written for good (a client, an embedded document).
  // Throws when the connection is gone or the write fails; the document is
  // then left unsaved (or absoluteRead, when nothing was written yet).
  // document gives the bloc's state as it is when the data is read, so an
  // autosave that waited writes the edits made meanwhile.
  using DocumentSource = std::function<DocumentStatePtr()>;
  QCoro::Task<AssetLocation> save(DocumentSource document, const CollaborationChannel* collaboration,
                                  SaveSessionStore* session, SaveOptions options);

  // Completes when no save is writing or waiting for its turn.
  QCoro::Task<> idle();

  // Pure; runs in a background worker.
  static EncodedDocument toFileWithContentHash(const NoteData& data, bool textForm);

 private:
  bool nothingToWrite(const SaveOptions& options) const;
  // Takes the lock and writes; what it wrote, or why not, goes to `done`.
  QCoro::Task<> write(DocumentSource document, SaveSessionStore* session, SaveOptions options,
                      Completer<AssetLocation> done);
  QCoro::Task<AssetLocation> saveLocked(DocumentSource document, SaveSessionStore* session, SaveOptions options);
  // After a write: the new location, the recent files, the session's view
  // state under the written content's hash, then saved.
  QCoro::Task<> reportSaved(AssetLocation target, bool remote, QString contentHash, SaveSessionStore* session);
  // stillRead: nothing was written over a document read from outside.
  void reportFailure(const std::exception_ptr& failure, bool stillRead);
  // The autosave delay; ends early on close().
  QCoro::Task<> waitForDelay(Duration delay);

  SettingsCubit& settings_;
  std::shared_ptr<QuilletFileSystem> fileSystem_;
  Scheduler& scheduler_;
  Workers& workers_;
  std::optional<QString> initialDirectory_;
  std::function<QCoro::Task<>()> beforeWrite_;
  AsyncMutex lock_;
  Holder<DocumentSaveState> holder_;
  struct Delay {
    Timer timer;
    Completer<> ended;
  };
  std::list<Delay> delays_;
  TaskScope saves_{QStringLiteral("DocumentSaveCubit")};
};

// "Storage connection \"<id>\" is unavailable".
class SaveConnectionError : public std::logic_error {
 public:
  explicit SaveConnectionError(const QString& identifier);
};

}  // namespace quillet
