#pragma once

// What the layer events tell the editor runtime beyond DocumentRuntime: the
// view changes that need a new picture of the page (the renderer runtime
// answers). Without it the bloc skips them.

#include <application/bloc/document_state.h>

#include <qcoro/qcorotask.h>

namespace quillet {

class LayerViewRuntime {
 public:
  virtual ~LayerViewRuntime() = default;

  // A layer was hidden or shown.
  virtual void layerVisibilityChanged(DocumentLoadSuccessPtr state) = 0;
  // Another layer became the current one.
  virtual QCoro::Task<> currentLayerChanged(DocumentLoadSuccessPtr state) = 0;
};

}  // namespace quillet
