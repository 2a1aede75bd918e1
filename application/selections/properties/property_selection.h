#pragma once

#include <application/selections/selection_context.h>

#include <functional>
#include <vector>

class QWidget;

namespace quillet {

// The editor of one property record shared by a tool's and an element's
// panel: it makes the rows for the record and reports each edited copy
// (one field changed); the panel decides where the copy goes. Stateless.
template <class P>
class PropertySelection {
 public:
  using Changed = std::function<void(const P&)>;
  virtual ~PropertySelection() = default;
  virtual std::vector<QWidget*> build(SelectionContext& context, const P& property, Changed onChanged) const = 0;
};

}  // namespace quillet
