#pragma once

// What the document bloc asks of the editor runtime that shows the document
// (the editor controller with its renderer, tool, input, save and view
// holders, the camera and the editor session).

#include <application/bloc/document_state.h>

#include <quillet_api/models/background/background.h>
#include <quillet_api/models/element/pad_element.h>
#include <quillet_api/models/page/area.h>
#include <record_kit/core/list.h>

#include <QHash>
#include <QPointF>
#include <QSet>
#include <QSizeF>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace quillet {

class AssetLocation;
class RendererBase;

using RendererList = std::vector<std::shared_ptr<RendererBase>>;

// Elements appended to one layer of the current page.
struct AddedElements {
  List<PadElement> elements;
  QString layer;
};

// An area of the current page that was created, changed or removed; the
// renderers it concerns hear of it.
struct AreaUpdate {
  // The renderers in the area of that name; none: every renderer.
  std::optional<QString> within;
  // The area as it is now; none when it was removed.
  std::optional<Area> area;
};

// One new state handed to the runtime after it was emitted, with what the
// edit changed: the runtime derives its renderers from that. The parts of
// the current page are empty for an edit of another page.
struct DocumentStateChange {
  DocumentLoadedPtr state;
  // The state before, when it was an editing state.
  DocumentLoadSuccessPtr previous;

  // Elements appended to the current page, in order.
  std::vector<AddedElements> addedElements;
  // Elements of the current page replaced in place, by id: each gives way to
  // the elements of its list (none when the list is empty).
  QHash<QString, List<PadElement>> changedElements;
  // Ids of elements taken off the current page.
  QSet<QString> removedElements;
  // The current page's layers were restacked: the renderers follow the
  // page's order.
  bool restacked = false;
  // The current page's elements were restacked: the ids of the renderers in
  // their new paint order (the renderers of other ids keep theirs after them).
  QStringList paintOrder;
  // The current page's new backgrounds.
  std::optional<List<Background>> backgrounds;
  // Areas of the current page created, changed or removed, in order.
  std::vector<AreaUpdate> areaUpdates;
  // Areas of the current page that gave way to another (before, after).
  std::vector<std::pair<Area, Area>> replacedAreas;
  // An asset entry whose bytes were replaced.
  std::optional<QString> updatedAsset;

  // Marks the document unsaved and may start an autosave.
  bool documentChanged = true;
  // Rebuilds the whole runtime.
  bool reset = false;
  // With reset, for another page: baked as soon as it is set up rather than
  // after a burst of changes, so the screen settles on it at once.
  bool bakeAtOnce = false;
  // Bakes the layers below and above the current one again too.
  bool resetAllLayers = false;
  // Unbakes every renderer.
  bool unbake = false;
  bool updateIndex = false;
  // Refreshes the tool once the renderers are set up, whatever its handler says.
  bool refreshTool = false;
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

  // The current page's renderers in paint order, for the queries of edits
  // (overlaps, contents of an area).
  virtual RendererList renderers() const = 0;
  // Those of them whose bounds overlap the rectangle (or that have none), in
  // paint order: what a hit test looks at, found without a walk of the page.
  virtual RendererList renderersIn(const QRectF& rect) const;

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
