#pragma once

// What the document bloc asks of the editor runtime that shows the document
// (the editor controller with its renderer, tool, input, save and view
// holders, the camera and the editor session).

#include <application/bloc/document_state.h>

#include <QPointF>
#include <QSizeF>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quillet {

class AssetLocation;
class RendererBase;

using RendererList = std::vector<std::shared_ptr<RendererBase>>;

// One new state handed to the runtime after it was emitted.
struct DocumentStateChange {
  DocumentLoadedPtr state;
  // The state before, when it was an editing state.
  DocumentLoadSuccessPtr previous;
  // New renderers of the current page, to set up and add to the unbaked set.
  RendererList addedElements;
  // New background renderers (everything is unbaked).
  std::optional<RendererList> backgrounds;
  // The whole new renderer list of the current page (re-baked).
  std::optional<RendererList> replacedElements;
  // Marks the document unsaved and may start an autosave.
  bool documentChanged = true;
  // Rebuilds the whole runtime.
  bool reset = false;
  bool resetAllLayers = false;
  // Unbakes every renderer.
  bool unbake = false;
  bool updateIndex = false;
  // Asked after the renderers are set up; true refreshes the tool.
  std::function<bool()> shouldRefresh;
};

class DocumentRuntime {
 public:
  virtual ~DocumentRuntime() = default;

  virtual QCoro::Task<> stateChanged(DocumentStateChange change) = 0;
  // Rebuilds the tool, every renderer and the foregrounds from the state.
  virtual QCoro::Task<> reload(DocumentStatePtr state) = 0;
  // The first-frame start of an opened document: the save state, the
  // renderers of the page, then the tool.
  virtual QCoro::Task<> load(DocumentLoadedPtr state) = 0;
  // The location saved to, none when nothing was saved.
  virtual QCoro::Task<std::optional<AssetLocation>> save(DocumentStatePtr state, bool force) = 0;
  virtual QCoro::Task<> close() = 0;
  virtual bool isClosed() const = 0;

  // Where the document is saved; set once by the bloc's constructor.
  virtual void setLocation(const AssetLocation& location) = 0;
  // The current page changed: the session keeps per-page cameras; without
  // one the camera returns to the origin when reset is true.
  virtual void pageChanged(const QString& pageName, bool reset) = 0;
  virtual void teleport(QPointF position, std::optional<double> zoom) = 0;

  // The current page's renderers in paint order.
  virtual RendererList renderers() const = 0;
  // The renderers of the tool's selection; none without a selection.
  virtual std::optional<RendererList> selectedRenderers() const = 0;
  // Sets the selection to those renderers (none: no selection).
  virtual void changeSelection(std::optional<RendererList> selected) = 0;
  virtual void removeFromSelection(const QStringList& elementIds) = 0;
  // The active tool handler's answers; true asks for a tool refresh.
  virtual bool onRenderersCreated(const RendererList& renderers) = 0;
  virtual bool onRendererUpdated(const std::shared_ptr<RendererBase>& old, const RendererList& updated) = 0;

  // False in an embedding that may not edit.
  virtual bool isEditable() const = 0;

  virtual QCoro::Task<> refresh(DocumentLoadSuccessPtr state, bool allowBake) = 0;
  virtual QCoro::Task<> refreshToolbar() = 0;
  virtual QCoro::Task<> refreshForegrounds(DocumentLoadSuccessPtr state, bool delayed) = 0;
  virtual QCoro::Task<> bake(DocumentLoadedPtr state, std::optional<QSizeF> viewportSize,
                             std::optional<double> pixelRatio, bool delayed) = 0;
  virtual void updateCursor(Qt::CursorShape cursor) = 0;
};

}  // namespace quillet
