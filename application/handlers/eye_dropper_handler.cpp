/*
 * Waits for the page pixel under the released pointer, then gives its colour to the active tool or
 * copies it as text, going on after the wait only while a flag shared with the handler is still
 * true.
 */
#include <application/handlers/eye_dropper_handler.h>

#include <application/handlers/handler_mixins.h>
#include <application/i18n/app_localizations.h>
#include <async_state/async/detach.h>

#include <cmath>

namespace quillet {

EyeDropperHandler::~EyeDropperHandler() { *alive_ = false; }

void EyeDropperHandler::dispose(HandlerHost& host) {
  (void)host;
  *alive_ = false;
  // A fresh flag lets the handler pick again, while picks begun earlier keep the old, false one.
  alive_ = std::make_shared<bool>(true);
}

void EyeDropperHandler::onPointerUp(const PointerEvent& event, const EventContext& context) {
  if (!context.getState()) return;
  const QPointF point = context.getCameraTransform().localToGlobal(event.localPosition);
  if (!std::isfinite(point.x()) || !std::isfinite(point.y())) return;
  detach(pick(alive_, &context.host(), point), QStringLiteral("Picking a colour"));
}

QCoro::Task<> EyeDropperHandler::pick(std::shared_ptr<bool> alive, HandlerHost* host, QPointF point) {
  const std::optional<QColor> pixel = co_await host->pagePixel(point);
  if (!*alive || !pixel || !host->state()) co_return;
  const SRGBColor color = SRGBColor::from(pixel->red(), pixel->green(), pixel->blue());
  const Handler* active = host->activeHandler();
  // No active tool, or one that takes no colour, falls through to the clipboard.
  if (active) {
    if (const auto tool = toolWithColor(active->tool(), color)) {
      Handler::changeTool(*host, *tool);
      co_return;
    }
  }
  host->copyText(color.toHexString({.alpha = false}));
  host->showMessage(host->localizations().copyTitle());
}

}  // namespace quillet
