#include <application/handlers/shape_handler.h>

#include <application/i18n/app_localizations.h>

namespace quillet {

std::vector<ColorToolbar::Toggle> ShapeHandler::toolbarActions(HandlerHost& host) {
  const AppLocalizations& texts = host.localizations();
  // Each press sends the record with one flag inverted; the new handler
  // built from it shows the new state.
  const ShapeTool tool = data();
  return {
      {texts.center(), tool.drawFromCenter(),
       [&host, tool] { Handler::changeTool(host, tool.withDrawFromCenter(!tool.drawFromCenter())); }},
      {texts.constraint(), tool.constrain(),
       [&host, tool] { Handler::changeTool(host, tool.withConstrain(!tool.constrain())); }},
  };
}

}  // namespace quillet
