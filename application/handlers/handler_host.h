#pragma once

#include <application/bloc/document_state.h>
#include <application/models/transform.h>
#include <quillet_api/protocol/document_event.h>
#include <quillet_api/models/tool/tool.h>

#include <QByteArray>
#include <QPointF>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace quillet {

class AppLocalizations;
class Handler;
class RendererBase;
class QuilletSettings;
class Scheduler;

// How long a temporary tool stays.
enum class TemporaryState { allowClick, removeAfterClick, removeAfterRelease };

// The editor's commands a handler's shortcuts forward to.
enum class ApplicationIntent { paste, selectAll };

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
};

}  // namespace quillet
