#pragma once

// One open document in the editor: its camera, the session holder of its
// view state (with the view-state service of its connection), the editor
// controller with the runtime holders, and the document bloc. The editor
// page creates one per open document and closes it when it leaves.
// UI thread only.

#include <application/cubits/saving/document_save_state.h>
#include <quillet_api/models/document/note_data.h>
#include <tov_file_system_api/location/asset_location.h>

#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace quillet {

class AssetService;
class CollaborationChannel;
class DocumentBloc;
class DocumentStateService;
class EditorController;
class FontService;
class EditorSessionCubit;
class QuilletFileSystem;
class Scheduler;
class SettingsCubit;
class TransformCubit;
class Workers;

struct EditorDocumentOptions {
  // Where the document is stored; the empty location for a new one.
  AssetLocation location = AssetLocation({.path = QString()});
  // Opened from a path outside every storage connection.
  bool absolute = false;
  // Where a new document's file is created.
  std::optional<QString> initialDirectory;
  // Running embedded in a host page.
  std::optional<SaveEmbedding> embedding;
  // Whether a document without stored view state replaces its thumbnail at close.
  bool defaultAutoThumbnail = true;
  double pixelRatio = 1;
  // Timers and background work; the process's own when none. Both outlive the document.
  Scheduler* scheduler = nullptr;
  Workers* workers = nullptr;
  // What the user is told of the open document's stores (a view state that
  // cannot be kept); none: only the log hears it.
  std::function<void(const QString& message)> tell;
  // Decodes the images of the document's elements; a fresh one when none.
  std::shared_ptr<AssetService> assets;
  // Registers the fonts of the packs before the text is laid out; none: the
  // fonts already known are used.
  FontService* fonts = nullptr;
  // The document's collaboration service; it outlives the document.
  CollaborationChannel* collaboration = nullptr;
  // Told how far the first page's renderers are made (0 to 1) while a
  // large page loads.
  std::function<void(double)> loadProgress;
};

class EditorDocument {
 public:
  // Reads the stored file at the location through its connection's store.
  // Throws with a readable message when it is missing or not a document.
  static QCoro::Task<std::unique_ptr<EditorDocument>> open(SettingsCubit& settings,
                                                           std::shared_ptr<QuilletFileSystem> fileSystem,
                                                           EditorDocumentOptions options);
  // A document already in memory (new, imported, from a template).
  static QCoro::Task<std::unique_ptr<EditorDocument>> create(SettingsCubit& settings,
                                                             std::shared_ptr<QuilletFileSystem> fileSystem,
                                                             NoteData data, EditorDocumentOptions options);
  ~EditorDocument();
  EditorDocument(const EditorDocument&) = delete;
  EditorDocument& operator=(const EditorDocument&) = delete;

  DocumentBloc& bloc() { return *bloc_; }
  EditorController& controller() { return *controller_; }
  TransformCubit& transformCubit() { return *camera_; }
  EditorSessionCubit& session() { return *session_; }

  // The location written to; none when nothing was written.
  QCoro::Task<std::optional<AssetLocation>> save(bool force = false);
  // The bloc and its runtime, a running write, then the view state.
  QCoro::Task<> close();
  bool isClosed() const { return closed_; }

 private:
  struct Source;
  EditorDocument() = default;
  static QCoro::Task<std::unique_ptr<EditorDocument>> build(SettingsCubit& settings,
                                                            std::shared_ptr<QuilletFileSystem> fileSystem,
                                                            NoteData data, std::optional<QString> contentHash,
                                                            EditorDocumentOptions options);

  std::unique_ptr<TransformCubit> camera_;
  std::unique_ptr<DocumentStateService> stateService_;
  std::unique_ptr<EditorSessionCubit> session_;
  std::shared_ptr<EditorController> controller_;
  std::unique_ptr<DocumentBloc> bloc_;
  bool closed_ = false;
};

}  // namespace quillet
