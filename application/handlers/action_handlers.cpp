#include <application/handlers/action_handlers.h>

namespace quillet {

SelectState FullScreenHandler::onSelected(HandlerHost& host) {
  if (!host.invokeIntent(ApplicationIntent::toggleFullScreen))
    host.showMessage(QStringLiteral("This editor cannot switch to full screen"));
  return SelectState::none;
}

SelectState sayToolUnavailable(HandlerHost& host, const QString& what) {
  host.showMessage(what);
  return SelectState::none;
}

SelectState ExportHandler::onSelected(HandlerHost& host) {
  return sayToolUnavailable(host, QStringLiteral("The export dialog is not available yet"));
}

SelectState CollectionHandler::onSelected(HandlerHost& host) {
  return sayToolUnavailable(host, QStringLiteral("The collections dialog is not available yet"));
}

}  // namespace quillet
