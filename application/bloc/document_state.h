#pragma once

// The immutable states of the open document. A state is replaced, never
// changed: an edit builds a new one with copyWith. States are held and
// compared as shared pointers, so two states are the same only when they are
// the same object, and the history, the runtime and workers share them.

#include <quillet_api/models/document/document_info.h>
#include <quillet_api/models/document/file_metadata.h>
#include <quillet_api/models/document/note_data.h>
#include <quillet_api/models/page/animation_track.h>
#include <quillet_api/models/page/document_page.h>

#include <QByteArray>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <memory>
#include <optional>

namespace quillet {

class AssetService;
class PresentationStateHandler;
class QuilletFileSystem;
class WindowCubit;
class Workers;

class DocumentState;
class DocumentLoaded;
class DocumentLoadSuccess;
class DocumentPresentationState;

using DocumentStatePtr = std::shared_ptr<const DocumentState>;
using DocumentLoadedPtr = std::shared_ptr<const DocumentLoaded>;
using DocumentLoadSuccessPtr = std::shared_ptr<const DocumentLoadSuccess>;
using DocumentPresentationStatePtr = std::shared_ptr<const DocumentPresentationState>;

// What every state carries: the application's full-screen holder and its file system.
class DocumentState {
 public:
  enum class Kind { closing, failure, editing, presenting };

  DocumentState(WindowCubit* windowCubit, std::shared_ptr<QuilletFileSystem> fileSystem)
      : windowCubit_(windowCubit), fileSystem_(std::move(fileSystem)) {}
  virtual ~DocumentState() = default;
  DocumentState(const DocumentState&) = delete;
  DocumentState& operator=(const DocumentState&) = delete;

  virtual Kind kind() const = 0;
  // For logs: the state's kind, never its content.
  QString kindName() const;

  WindowCubit* windowCubit() const { return windowCubit_; }
  const std::shared_ptr<QuilletFileSystem>& fileSystem() const { return fileSystem_; }

  // The document with the in-memory page, metadata and info written back;
  // none for a state that holds no document. The page is encoded on the
  // workers (on the calling thread without them).
  virtual QCoro::Task<std::optional<NoteData>> saveData(Workers* workers = nullptr) const;

 private:
  WindowCubit* windowCubit_;
  std::shared_ptr<QuilletFileSystem> fileSystem_;
};

// The last state of a document that is being closed.
class DocumentLoadInProgress final : public DocumentState {
 public:
  using DocumentState::DocumentState;
  Kind kind() const override { return Kind::closing; }
};

// A bloc without a document: a failed open, or the placeholder of the packs dialog.
class DocumentLoadFailure final : public DocumentState {
 public:
  DocumentLoadFailure(WindowCubit* windowCubit, std::shared_ptr<QuilletFileSystem> fileSystem, QString message,
                      std::optional<QString> stackTrace = std::nullopt)
      : DocumentState(windowCubit, std::move(fileSystem)),
        message_(std::move(message)),
        stackTrace_(std::move(stackTrace)) {}
  Kind kind() const override { return Kind::failure; }

  const QString& message() const { return message_; }
  const std::optional<QString>& stackTrace() const { return stackTrace_; }

 private:
  QString message_;
  std::optional<QString> stackTrace_;
};

// A state that holds the document: its archive, the current page decoded in
// memory (possibly newer than its stored copy), and the authoritative info
// and metadata.
class DocumentLoaded : public DocumentState {
 public:
  struct Content {
    NoteData data;
    DocumentPage page;
    // The stem of the current page's entry: its number, a point and its name.
    QString pageName;
    // None: the stored ones, else the defaults of a new document.
    std::optional<FileMetadata> metadata;
    std::optional<DocumentInfo> info;
    // Why the stored page could not be read, when it could not: `page` is
    // then an empty stand-in, and the stored entry is kept as it is.
    std::optional<QString> pageReadError;
    // The defaults that stand in for stored info that could not be read;
    // while the info is still them, the stored entry is kept.
    std::optional<DocumentInfo> infoStandIn;
  };

  DocumentLoaded(WindowCubit* windowCubit, std::shared_ptr<QuilletFileSystem> fileSystem,
                 std::shared_ptr<AssetService> assetService, Content content);

  const NoteData& data() const { return data_; }
  const DocumentPage& page() const { return page_; }
  const QString& pageName() const { return pageName_; }
  const FileMetadata& metadata() const { return metadata_; }
  const DocumentInfo& info() const { return info_; }
  const std::shared_ptr<AssetService>& assetService() const { return assetService_; }
  // Set while the current page is one that could not be read: it takes no
  // edits, and nothing writes the stand-in over its stored entry.
  const std::optional<QString>& pageReadError() const { return pageReadError_; }
  const std::optional<DocumentInfo>& infoStandIn() const { return infoStandIn_; }
  // The data with the current page written back; a page that could not be
  // read keeps its stored entry.
  NoteData dataWithPage() const;

  QCoro::Task<std::optional<NoteData>> saveData(Workers* workers = nullptr) const override;
  // saveData as archive bytes, protected with the document's password when it has one.
  QCoro::Task<QByteArray> saveBytes(Workers* workers = nullptr) const;

 protected:
  // The data saveData starts from: for a presentation the wrapped editing state's.
  virtual const NoteData& baseData() const { return data_; }

 private:
  NoteData data_;
  DocumentPage page_;
  QString pageName_;
  FileMetadata metadata_;
  DocumentInfo info_;
  std::shared_ptr<AssetService> assetService_;
  std::optional<QString> pageReadError_;
  std::optional<DocumentInfo> infoStandIn_;
};

// The state while the document is edited, with the editor's view of it.
class DocumentLoadSuccess final : public DocumentLoaded {
 public:
  struct View {
    QString currentCollection;
    // None: the name of the page's first initial area, or "".
    std::optional<QString> currentAreaName;
    // None: the id of the page's last layer, or a new id.
    std::optional<QString> currentLayer;
    QSet<QString> invisibleLayers;
  };

  DocumentLoadSuccess(WindowCubit* windowCubit, std::shared_ptr<QuilletFileSystem> fileSystem,
                      std::shared_ptr<AssetService> assetService, Content content, View view = {});

  static DocumentLoadSuccessPtr create(WindowCubit* windowCubit, std::shared_ptr<QuilletFileSystem> fileSystem,
                                       std::shared_ptr<AssetService> assetService, Content content, View view = {});

  Kind kind() const override { return Kind::editing; }

  const QString& currentCollection() const { return currentCollection_; }
  const QString& currentAreaName() const { return currentAreaName_; }
  const QString& currentLayer() const { return currentLayer_; }
  const QSet<QString>& invisibleLayers() const { return invisibleLayers_; }
  bool isLayerVisible(const QString& id) const { return !invisibleLayers_.contains(id); }

  // Every field left out keeps its value; the asset service, file system and
  // window holder are always kept. Always a new object.
  struct Changes {
    std::optional<QString> currentAreaName;
    std::optional<QString> currentCollection;
    std::optional<QString> currentLayer;
    std::optional<NoteData> data;
    std::optional<DocumentInfo> info;
    std::optional<QSet<QString>> invisibleLayers;
    std::optional<FileMetadata> metadata;
    std::optional<DocumentPage> page;
    std::optional<QString> pageName;
    // Goes with `page`: a new page was read unless this says why it could
    // not be. Without `page` the current page keeps its own.
    std::optional<QString> pageReadError;
  };
  DocumentLoadSuccessPtr copyWith(Changes changes = {}) const;

  // The name of the page's first area marked initial, or "".
  static QString initialAreaName(const DocumentPage& page);

 private:
  QString currentCollection_;
  QString currentAreaName_;
  QString currentLayer_;
  QSet<QString> invisibleLayers_;
};

// The state while a presentation plays a track; it wraps the editing state
// that the show returns to.
class DocumentPresentationState final : public DocumentLoaded {
 public:
  // Takes an existing handler; creates none.
  DocumentPresentationState(DocumentLoadSuccessPtr editing, AnimationTrack track,
                            std::shared_ptr<PresentationStateHandler> handler, bool fullScreen, std::int64_t tick = 0);

  Kind kind() const override { return Kind::presenting; }

  const DocumentLoadSuccessPtr& editing() const { return editing_; }
  std::int64_t tick() const { return tick_; }
  const AnimationTrack& track() const { return track_; }
  const std::shared_ptr<PresentationStateHandler>& handler() const { return handler_; }
  bool fullScreen() const { return fullScreen_; }

  // The same show at another frame, with the same handler object.
  DocumentPresentationStatePtr copyWith(std::int64_t tick) const;

 protected:
  const NoteData& baseData() const override { return editing_->data(); }

 private:
  DocumentLoadSuccessPtr editing_;
  std::int64_t tick_;
  AnimationTrack track_;
  std::shared_ptr<PresentationStateHandler> handler_;
  bool fullScreen_;
};

// The state as the kind that holds a document, else null.
inline const DocumentLoaded* asLoaded(const DocumentStatePtr& state) {
  return state && (state->kind() == DocumentState::Kind::editing || state->kind() == DocumentState::Kind::presenting)
             ? static_cast<const DocumentLoaded*>(state.get())
             : nullptr;
}
inline DocumentLoadSuccessPtr asEditing(const DocumentStatePtr& state) {
  return state && state->kind() == DocumentState::Kind::editing
             ? std::static_pointer_cast<const DocumentLoadSuccess>(state)
             : nullptr;
}
inline DocumentPresentationStatePtr asPresenting(const DocumentStatePtr& state) {
  return state && state->kind() == DocumentState::Kind::presenting
             ? std::static_pointer_cast<const DocumentPresentationState>(state)
             : nullptr;
}

}  // namespace quillet
