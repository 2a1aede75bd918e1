#include <application/selections/selection.h>

#include <application/handlers/handler_host.h>
#include <application/selections/document_panel.h>

namespace quillet {

std::vector<QWidget*> DocumentSelection::buildProperties(SelectionContext& context) {
  // Without the editor's runtime (a bare host) there is nothing to edit.
  if (!context.document) return {};
  return {new DocumentPanel(*context.document, context.host.viewLocks(), context.parent)};
}

}  // namespace quillet
