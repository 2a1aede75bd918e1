#pragma once

// The view state of the open document that is remembered between openings:
// current page, the camera of every visited page, the selected tool, layers,
// locks, panels and the automatic-thumbnail wish. Changes only mark it dirty
// in memory; it is written at a save, 250 ms after the thumbnail flag
// changed, when the editor asks for it and at close, one writer at a time.
// UI thread only.

#include <application/bloc/editor_session_access.h>
#include <application/cubits/editor_view.h>
#include <application/cubits/saving/document_save_cubit.h>
#include <async_state/async/completer.h>
#include <async_state/core/subscription.h>
#include <async_state/state/holder.h>
#include <async_state/time/scheduler.h>
#include <quillet_api/models/state/persisted_document_state.h>

#include <QMap>
#include <QSet>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace quillet {

class DocumentInfo;
class DocumentPage;
class DocumentStateService;
class NoteData;
class Tool;
class TransformCubit;
struct CameraTransform;

class EditorSessionCubit : public SaveSessionStore, public EditorViewSession, public EditorSessionAccess {
 public:
  struct Initial {
    std::optional<PersistedDocumentState> stored;
    // The page the editor opens on and its stem.
    QString pageName;
    const DocumentPage* page = nullptr;
    std::optional<QString> pathKey;
    std::optional<QString> contentHash;
    PersistentLockState defaultLocks;
    bool defaultAutoThumbnail = false;
  };
  // The state to open with: the stored one where it still fits the document.
  static PersistedDocumentState buildInitial(const NoteData& data, const Initial& initial);
  static PersistedDocumentState defaultState(const PersistentLockState& locks);

  // The service and the camera outlive the holder. Now gives the UTC time
  // stamped on written states (the system clock when none).
  EditorSessionCubit(PersistedDocumentState initial, DocumentStateService& service, TransformCubit& camera,
                     Scheduler& scheduler, std::optional<QString> pathKey = std::nullopt,
                     std::optional<QString> contentHash = std::nullopt, std::function<QDateTime()> now = {});
  ~EditorSessionCubit() override;
  EditorSessionCubit(const EditorSessionCubit&) = delete;
  EditorSessionCubit& operator=(const EditorSessionCubit&) = delete;

  const PersistedDocumentState& state() const { return holder_.state(); }
  [[nodiscard]] Subscription subscribe(Holder<PersistedDocumentState>::Listener listener) {
    return holder_.subscribe(std::move(listener));
  }
  bool isClosed() const { return holder_.isClosed(); }

  void updatePage(const QString& pageName);
  void updateSelectedTool(const Tool& tool, int index);
  int resolveToolIndex(const DocumentInfo& info) const;
  void updateLayer(std::optional<QString> currentCollection, std::optional<QString> currentLayer,
                   std::optional<QSet<QString>> invisibleLayers) override;
  void updateNavigator(std::optional<bool> enabled, std::optional<NavigatorPage> page) override;
  void updateLocks(const PersistentLockState& locks) override;
  void updateAreaNavigator(std::optional<bool> ask, std::optional<bool> create, std::optional<bool> exact) override;
  void updateAutoThumbnail(bool value) override;
  void removePage(const QString& pageName) override;
  void renamePages(const QMap<QString, QString>& renames) override;

  void scheduleSave();
  QCoro::Task<> saveNow(std::optional<QString> pathKey = std::nullopt,
                        std::optional<QString> contentHash = std::nullopt) override;
  NavigatorPage navigatorPage() const;
  bool hasPendingSave() const;
  bool isDirty() const { return dirty_; }
  // Nothing more is written, on close neither: the document shown was not
  // one the user opened (the first part of a file being read, given up).
  // A write already running ends.
  void discard();
  QCoro::Task<> close();

 private:
  struct Request {
    bool force = false;
    PersistedDocumentState previous;
    PersistedDocumentState next;
  };

  void followCamera(const CameraTransform& camera);
  void change(PersistedDocumentState next);
  QCoro::Task<> drain();

  DocumentStateService& service_;
  TransformCubit& camera_;
  Scheduler& scheduler_;
  std::function<QDateTime()> now_;
  Holder<PersistedDocumentState> holder_;
  Subscription cameraSubscription_;
  Timer scheduled_;
  std::optional<Request> waiting_;
  std::optional<Completer<>> running_;
  bool dirty_ = false;
  bool discarded_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace quillet
