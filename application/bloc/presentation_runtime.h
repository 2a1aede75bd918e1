#pragma once

// What the presentation events ask of the editor runtime beyond
// DocumentRuntime, through the bloc's presentation port; the bloc goes
// without when it has none.

#include <application/bloc/document_state.h>

#include <QPointF>
#include <QSizeF>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace quillet {

class PresentationStateHandler;

class PresentationRuntime {
 public:
  virtual ~PresentationRuntime() = default;

  // Makes the handler the tool runtime's active one.
  virtual QCoro::Task<> installPresentationHandler(std::shared_ptr<PresentationStateHandler> handler) = 0;
  // Recreates the handler of the current tool index.
  virtual QCoro::Task<> changeTool() = 0;
  virtual void setFullScreen(bool fullScreen) = 0;
  // Moves the camera to what a presentation track gives (rotation in
  // radians); a value the track has no key for stays as it is.
  virtual void moveCamera(std::optional<QPointF> position, std::optional<double> zoom,
                          std::optional<double> rotation) = 0;
  // The logical size of the canvas that plays the show; empty when unknown.
  virtual QSizeF viewportSize() const { return {}; }
};

}  // namespace quillet
