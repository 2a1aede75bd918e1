#include <application/handlers/action_handlers.h>

namespace quillet {

SelectState FullScreenHandler::onSelected(HandlerHost& host) {
  if (!host.invokeIntent(ApplicationIntent::toggleFullScreen))
    host.showMessage(QStringLiteral("This editor cannot switch to full screen"));
  return SelectState::none;
}

SelectState ExportHandler::onSelected(HandlerHost& host) {
  host.showMessage(QStringLiteral("The export dialog is not available yet"));
  return SelectState::none;
}

SelectState CollectionHandler::onSelected(HandlerHost& host) {
  host.showMessage(QStringLiteral("The collections dialog is not available yet"));
  return SelectState::none;
}

}  // namespace quillet
