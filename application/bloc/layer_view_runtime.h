#pragma once

// What the layer and collection events ask of the editor runtime beyond
// DocumentRuntime: the bakes a change of the view needs. Without it the bloc
// skips them.

#include <application/bloc/document_state.h>

#include <qcoro/qcorotask.h>

namespace quillet {

class LayerViewRuntime {
 public:
  virtual ~LayerViewRuntime() = default;

  // Paints every renderer live until the next bake (a layer was hidden or shown).
  virtual void unbake(DocumentLoadSuccessPtr state) = 0;
  // Bakes again from scratch, every layer image included (the current layer moved).
  virtual QCoro::Task<> bakeAllLayers(DocumentLoadSuccessPtr state) = 0;
};

}  // namespace quillet
