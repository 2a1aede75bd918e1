#pragma once

// What the layer, collection and area events ask of the editor runtime
// beyond DocumentRuntime: the bakes a view change needs and the selection of
// a changed area. Without it the bloc skips those steps.

#include <application/bloc/document_state.h>

#include <quillet_api/models/page/area.h>

#include <qcoro/qcorotask.h>

namespace quillet {

class LayerViewRuntime {
 public:
  virtual ~LayerViewRuntime() = default;

  // Paints every renderer live until the next bake (a layer was hidden or shown).
  virtual void unbake(DocumentLoadSuccessPtr state) = 0;
  // Bakes again from scratch, every layer image included (the current layer moved).
  virtual QCoro::Task<> bakeAllLayers(DocumentLoadSuccessPtr state) = 0;
  // The area in the tool's selection, when there, gives way to its replacement.
  virtual void replaceSelectedArea(const Area& old, const Area& replacement) = 0;
};

}  // namespace quillet
