#pragma once

#include <application/bloc/document_state.h>
#include <application/cubits/transform_cubit.h>
#include <chordkit/shortcut_manager/shortcut_definition.h>
#include <chordkit/shortcut_manager/single_activator.h>
#include <quillet_api/models/page/area.h>
#include <tov_sysapi/drop/drop_read_result.h>

#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

namespace quillet {

class EditorInputCubit;
class HandlerHost;
class QuilletSettings;
class RendererCubit;
class Scheduler;
class ToolCubit;
class ToolRuntimeController;

// The per-document holders the canvas paints and feeds; the editor page
// owns them and they outlive the canvas.
struct EditorCanvasHolders {
  RendererCubit& renderer;
  TransformCubit& transform;
  ToolCubit& tools;
  EditorInputCubit& input;
};

// What was dropped on the canvas from outside the application, as read by
// the system services: each entry's bytes, MIME type and name, and where it
// came from (a dropped file with its path, a fetched link, a data URL or
// content the other program offered).
struct DroppedContent {
  std::vector<DropReadEntry> entries;

  bool isEmpty() const { return entries.empty(); }
};

// What the canvas needs of the open editor beyond the holders. The editor
// controller (or the page over it) implements it. UI thread only.
class EditorCanvasHost {
 public:
  virtual ~EditorCanvasHost() = default;

  // The document bloc's present state, of any kind; null before the first.
  virtual DocumentStatePtr documentState() const = 0;
  // What event contexts are made over; null when no document is open.
  virtual HandlerHost* handlerHost() = 0;
  virtual ToolRuntimeController& toolController() = 0;
  virtual const QuilletSettings& settings() const = 0;
  virtual Scheduler& scheduler() = 0;

  // The view locks, limits and content the constrained camera operations read.
  virtual CameraConstraints cameraConstraints() const = 0;
  // The current page's current area; none in presentation or without one.
  virtual std::optional<Area> currentArea() const = 0;
  virtual bool isEditingText() const = 0;
  // False in an embedding that may not edit.
  virtual bool isEditable() const = 0;

  virtual QCoro::Task<> bake(QSizeF viewportSize, double pixelRatio) = 0;
  virtual void delayedBake(QSizeF viewportSize, double pixelRatio) = 0;
  // The application left the foreground: writes unsaved changes (not forced).
  virtual void save() = 0;

  // The import entry point for dropped content at a document position.
  // Whatever could be imported is submitted before it completes; the
  // reading and import errors come back in order.
  virtual QCoro::Task<QStringList> importDroppedContent(DroppedContent content, QPointF documentPosition) = 0;

  // The binding of the rotate-by-dragging shortcut; none when it has none.
  virtual std::optional<SingleActivator> rotationActivator() const = 0;
  // The registry's shortcuts that pointer shortcuts may name, and running
  // one of their intents (true when something handled it).
  virtual const std::vector<ShortcutDefinition>* shortcutDefinitions() const = 0;
  virtual bool invokeIntent(const ShortcutIntent& intent) = 0;

  // A short message over the canvas.
  virtual void showMessage(const QString& text) = 0;
};

}  // namespace quillet
