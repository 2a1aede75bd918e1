/*
 * Lists the hit modes a tool may offer: only the eraser has none_, only the selector has full.
 */
#include <quillet_api/models/tool/hit_element_mode.h>

namespace quillet {

std::vector<HitElementMode> eraserValues() {
  return {HitElementMode::none_, HitElementMode::touchEdges, HitElementMode::touchAnywhere};
}

std::vector<HitElementMode> selectorValues() {
  return {HitElementMode::full, HitElementMode::touchEdges, HitElementMode::touchAnywhere};
}

}  // namespace quillet
