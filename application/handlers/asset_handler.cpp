/*
 * Maps a tap from view to document coordinates and starts the tool's import there; a point that is
 * not finite starts nothing.
 */
#include <application/handlers/asset_handler.h>

#include <cmath>

namespace quillet {

void AssetHandler::onTapUp(const TapUpDetails& details, const EventContext& context) {
  const QPointF position = context.getCameraTransform().localToGlobal(details.localPosition);
  if (!std::isfinite(position.x()) || !std::isfinite(position.y())) return;
  context.host().runImportWizard(data().importType(), data().advanced(), position);
}

}  // namespace quillet
