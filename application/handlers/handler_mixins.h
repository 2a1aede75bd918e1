#pragma once

#include <application/handlers/handler.h>
#include <record_kit/color/srgb_color.h>

#include <QPointF>
#include <QSizeF>

#include <cstdint>
#include <functional>
#include <optional>

namespace quillet {

class GridTool;
class PenTool;
class PolygonTool;
class ShapeTool;

// The simple option bar of tools that draw in one colour.
struct ColorToolbar : HandlerToolbar {
  struct Toggle {
    QString tooltip;
    bool selected = false;
    std::function<void()> onPressed;
  };
  SRGBColor color;
  // None: the bar has no width field.
  std::optional<double> strokeWidth;
  std::vector<Toggle> actions;
  std::function<void(SRGBColor)> onColorChanged;
  std::function<void(double)> onStrokeWidthChanged;
  std::function<void()> onEyeDropper;
};

// The record of a coloured tool with a new colour: pen, shape and polygon
// through their paints, laser, barcode and table border directly. None for
// other kinds.
std::optional<Tool> toolWithColor(const Tool& tool, SRGBColor color);
// The record with a new stroke width, every other field kept; none for kinds
// without one and for widths that are not a number, negative or (but for
// table borders) 0. A barcode tool comes back unchanged.
std::optional<Tool> toolWithStrokeWidth(const Tool& tool, double width);
// The colour a coloured tool shows in its bar; none for other kinds.
std::optional<SRGBColor> toolColor(const Tool& tool);
// The stroke width a coloured tool shows; none for barcodes and other kinds.
std::optional<double> toolStrokeWidth(const Tool& tool);

// A solid paint of the colour with the alpha of the current preview colour
// and the blur of the current paint: picking a colour keeps the opacity.
PenTool penToolWithColor(const PenTool& tool, SRGBColor color);
ShapeTool shapeToolWithColor(const ShapeTool& tool, SRGBColor color);
// The polygon takes the colour's own opacity.
PolygonTool polygonToolWithColor(const PolygonTool& tool, SRGBColor color);

// Tools that draw in one colour: their option bar and the edits of their
// record it triggers.
template <class Base>
class ColoredHandler : public Base {
 public:
  using Base::Base;

  bool startedDrawing() const { return startedDrawing_; }

  std::shared_ptr<const HandlerToolbar> getToolbar(HandlerHost& host) override;

  // Nothing for a colour of none.
  void changeToolColor(HandlerHost& host, std::optional<SRGBColor> color) {
    if (!color) return;
    if (auto tool = toolWithColor(this->tool(), *color)) Handler::changeTool(host, *tool);
  }
  void changeToolStrokeWidth(HandlerHost& host, double width) {
    if (auto tool = toolWithStrokeWidth(this->tool(), width)) Handler::changeTool(host, *tool);
  }
  // The first call hides a bar shown only until drawing starts.
  void changeStartedDrawing(const EventContext& context) {
    if (startedDrawing_) return;
    startedDrawing_ = true;
    context.host().refreshToolbar();
  }

 protected:
  void markStartedDrawing() { startedDrawing_ = true; }
  virtual std::vector<ColorToolbar::Toggle> toolbarActions(HandlerHost& host) {
    (void)host;
    return {};
  }

 private:
  bool startedDrawing_ = false;
};

// Builds the colour bar of a handler, or none when the settings hide it.
std::shared_ptr<ColorToolbar> makeColorToolbar(HandlerHost& host, const Tool& tool, bool startedDrawing,
                                               std::function<void(SRGBColor)> onColor,
                                               std::function<void(double)> onStrokeWidth);

template <class Base>
std::shared_ptr<const HandlerToolbar> ColoredHandler<Base>::getToolbar(HandlerHost& host) {
  auto bar = makeColorToolbar(
      host, this->tool(), startedDrawing_, [this, &host](SRGBColor color) { changeToolColor(host, color); },
      [this, &host](double width) { changeToolStrokeWidth(host, width); });
  if (bar) bar->actions = toolbarActions(host);
  return bar;
}

// A toggled tool that moves the pointer before another tool uses it.
class PointerManipulationHandler {
 public:
  virtual ~PointerManipulationHandler() = default;
  virtual QPointF getPointerPosition(QPointF position, QSizeF viewportSize, const CameraTransform& transform) const = 0;

  // The position after every toggled pointer-moving handler, in their order.
  static QPointF calculatePointerPosition(const std::vector<const Handler*>& toggled, QPointF position,
                                          QSizeF viewportSize, const CameraTransform& transform);
};

// A view position snapped to the grid of the tool, as a view position.
QPointF snapToGrid(const GridTool& grid, QPointF position, const CameraTransform& transform);

// A handler that draws a cursor at the hovering pointer.
template <class Base>
class HandlerWithCursor : public Base {
 public:
  using Base::Base;

  const std::optional<QPointF>& cursorPosition() const { return cursorPosition_; }
  virtual std::shared_ptr<RendererBase> createCursor(QPointF position) = 0;

  void onPointerHover(const PointerEvent& event, const EventContext& context) override {
    cursorPosition_ = event.localPosition;
    context.refreshForegrounds();
  }
  Renderers createForegrounds(HandlerHost& host, const DocumentPage& page, const std::optional<Area>& area) override {
    (void)host, (void)page, (void)area;
    Renderers result;
    if (cursorPosition_) result.push_back(createCursor(*cursorPosition_));
    return result;
  }

 private:
  std::optional<QPointF> cursorPosition_;
};

}  // namespace quillet
