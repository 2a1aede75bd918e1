#include <application/handlers/action_handlers.h>

namespace quillet {

SelectState FullScreenHandler::onSelected(HandlerHost& host) {
  if (!host.invokeIntent(ApplicationIntent::toggleFullScreen))
    host.showMessage(QStringLiteral("This editor cannot switch to full screen"));
  return SelectState::none;
}

// The tool is a stored export: it opens the dialog with its options and
// is not selected itself.
SelectState ExportHandler::onSelected(HandlerHost& host) {
  host.showExportDialog(data().options());
  return SelectState::none;
}

SelectState CollectionHandler::onSelected(HandlerHost& host) {
  host.showCollections();
  return SelectState::none;
}

}  // namespace quillet
