#pragma once

#include <application/handlers/pasting_handler.h>
#include <quillet_api/models/tool/placing_tools.h>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace quillet {

// The stamp tool's option bar: the components of the packs to choose from,
// the tool's current one marked. A chosen component is placed by every use
// of the stamp; one placed once is stamped by the next press alone.
struct ComponentsToolbar : HandlerToolbar {
  std::optional<QuilletComponentItem> component;
  std::function<void(QuilletComponentItem)> onChanged;
  std::function<void(QuilletComponentItem)> onPlaceOnce;

  // A component's 48 high thumbnail in its 8 wide margin, and the list's scroll bar.
  int preferredHeight() const override { return 76; }

  bool sameAs(const HandlerToolbar& other) const override;
};

// The scale that fits the bounds to the target: (1, 1) for empty bounds and
// for a click (a target of no size), else each axis on its own.
std::pair<double, double> calculateStampScale(const QRectF& bounds, const QRectF& target);

// Places a copy of the tool's pack component: a click at its natural size
// with its top-left corner at the click, a drag fitted to the dragged
// rectangle, each axis stretched on its own. The component follows the
// hovering pointer before the drag. Every copy gets fresh ids.
class StampHandler : public PastingHandler<ToolHandler<StampTool>> {
 public:
  using PastingHandler::PastingHandler;
  ~StampHandler() override;

  std::optional<Qt::CursorShape> cursor() const override { return Qt::CrossCursor; }
  void dispose(HandlerHost& host) override;
  std::shared_ptr<const HandlerToolbar> getToolbar(HandlerHost& host) override;

  // The component's elements with renderers, once loaded; none before.
  const std::optional<Renderers>& componentRenderers() const { return componentRenderers_; }
  const QRectF& componentBounds() const { return componentBounds_; }

 protected:
  std::vector<PadElement> transformElements(const QRectF& rect, const QString& collection,
                                            HandlerHost& host) const override;
  bool showsHoverPreview() const override { return true; }
  void startPreparation(HandlerHost& host) override;
  bool isPrepared() const override { return prepared_; }

 private:
  static QCoro::Task<> loadComponent(std::shared_ptr<bool> alive, StampHandler* self, HandlerHost* host);

  bool preparing_ = false;
  bool prepared_ = false;
  std::optional<Renderers> componentRenderers_;
  QRectF componentBounds_;
  // False once the handler is gone, for a load still running.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace quillet
