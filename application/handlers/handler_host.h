#pragma once

#include <application/bloc/document_state.h>
#include <application/bloc/ray_cast.h>
#include <application/handlers/context_menu_entry.h>
#include <application/models/transform.h>
#include <quillet_api/protocol/document_event.h>
#include <quillet_api/models/state/persisted_document_state.h>
#include <quillet_api/models/tool/tool.h>

#include <QColor>
#include <QByteArray>
#include <QPointF>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace quillet {

class AppLocalizations;
class DocumentBloc;
class Handler;
class RendererBase;
class QuilletSettings;
class Scheduler;

// How long a temporary tool stays.
enum class TemporaryState { allowClick, removeAfterClick, removeAfterRelease };

// The editor's commands a handler's shortcuts forward to.
enum class ApplicationIntent { paste, selectAll, toggleFullScreen };

// What handlers read of the editor input holder, derived from its state and
// the settings.
struct HandlerInputState {
  // Two or more pointers are down and may move the camera.
  bool moveEnabled = false;
  // The pen-only setting when set, else the session's flag.
  bool effectivePenOnlyInput = false;
  // Mouse buttons of the current pointer input (2: the secondary alone).
  int buttons = 0;
};

// Everything of the open editor that handlers reach: the document bloc,
// the renderer and tool runtimes, the camera, the input and the settings.
// The editor controller implements it; tests use a small fake over real
// document states.
class HandlerHost {
 public:
  virtual ~HandlerHost() = default;

  // The bloc's state when it is being edited, else null.
  virtual DocumentLoadSuccessPtr state() const = 0;
  virtual void addDocumentEvent(DocumentEvent event) = 0;
  // Rebuilds foregrounds, option bar and, when allowed, bakes.
  virtual void refresh(bool allowBake) = 0;
  virtual void refreshForegrounds() = 0;
  // The tool runtime's throttled foreground rebuild.
  virtual void delayedRefreshForegrounds() = 0;
  virtual void delayedBake() = 0;
  virtual void cancelDelayedBake() = 0;
  virtual void refreshToolbar() = 0;
  // Whether a document point lies in the current area (or no area is current).
  virtual bool isInBounds(QPointF documentPoint) const = 0;
  virtual void updateCursor(std::optional<Qt::CursorShape> cursor) = 0;

  // The toggled handlers (grid, ruler) in the order they were toggled.
  virtual std::vector<const Handler*> toggleableHandlers() const = 0;
  virtual void changeTemporaryHandler(Tool tool, TemporaryState state) = 0;
  // Ends a temporary handler and returns to the active one; forced, also one
  // that waits for a release.
  virtual void resetTemporaryHandler(bool force) { (void)force; }
  // Runs an application command from the nearest place that handles it;
  // false when none does.
  virtual bool invokeIntent(ApplicationIntent intent) = 0;

  // The renderers of the current page that the runtime holds (the visible
  // layers', baked and live), in paint order.
  virtual std::vector<std::shared_ptr<RendererBase>> renderers() const { return {}; }
  // The system clipboard, one media type at a time; writing answers whether
  // the data got there.
  virtual bool writeClipboard(const QString& mimeType, const QByteArray& data) {
    (void)mimeType, (void)data;
    return false;
  }
  virtual std::optional<QByteArray> readClipboard(const QString& mimeType) const {
    (void)mimeType;
    return std::nullopt;
  }

  virtual CameraTransform camera() const = 0;
  virtual HandlerInputState inputState() const = 0;
  virtual const QuilletSettings& settings() const = 0;
  virtual Scheduler& scheduler() = 0;
  // A short floating message over the canvas.
  virtual void showMessage(const QString& text) = 0;
  // The texts of the editor's language; English unless the editor says.
  virtual const AppLocalizations& localizations() const;

  // The renderers a document polygon hits, in paint order; many candidates
  // are tested off the UI thread. None without an open document.
  virtual QCoro::Task<RendererList> rayCastPolygon(Polygon polygon, RayCastOptions options);
  // The view's locks (only the current collection or layer counts).
  virtual PersistentLockState viewLocks() const { return {}; }
  // The open document's bloc, for its history; none when it is closed.
  virtual DocumentBloc* documentBloc() const { return nullptr; }
  // The colour of one pixel of the page as drawn, background included, at a
  // document point; none when the page cannot be rendered.
  virtual QCoro::Task<std::optional<QColor>> pagePixel(QPointF point);
  // The active tool's handler, temporary handlers left out.
  virtual const Handler* activeHandler() const { return nullptr; }
  // A context menu at a view point; an entry's action runs once it is
  // chosen, after the menu has closed. Without a view nothing is shown.
  virtual void showContextMenu(QPointF localPosition, ContextMenuEntries entries) {
    (void)localPosition, (void)entries;
  }
  // The property panel shows these renderers (the first one toggles it).
  virtual void showProperties(const std::vector<std::shared_ptr<RendererBase>>& renderers) { (void)renderers; }
  // Plain text to the clipboard, as a user copies it.
  virtual void copyText(const QString& text) { writeClipboard(QStringLiteral("text/plain"), text.toUtf8()); }
};

}  // namespace quillet
