#pragma once

#include <application/renderers/element_paint_renderer.h>
#include <application/renderers/kept_outline.h>
#include <application/renderers/renderer.h>
#include <quillet_api/models/element/pen_element.h>

#include <QPainterPath>

#include <memory>
#include <optional>
#include <vector>

namespace quillet {

// Paints a freehand stroke: the polygon through its points filled with the
// fill paint, and over it the pressure-sensitive outline filled with the
// stroke paint. The outline is made at the first paint and kept until hidden.
class PenRenderer : public Renderer<PenElement> {
 public:
  explicit PenRenderer(PenElement element, std::optional<QString> layer = std::nullopt,
                       std::optional<QRectF> rect = std::nullopt, std::optional<QRectF> expandedRect = std::nullopt);
  ~PenRenderer() override;

  std::optional<QRectF> rect() const override { return rect_; }
  std::optional<QRectF> expandedRect() const override { return expandedRect_; }
  const std::optional<QString>* combineId() const override { return &element().combineId(); }

  QCoro::Task<> setup(NoteData document, AssetService* assets, DocumentPage page) override;
  void build(QPainter& painter, QSizeF viewSize, const CameraTransform& camera, const ColorScheme* colors) override;
  // The same painting with the Source blend mode, for strokes combined into one layer.
  void buildCombined(QPainter& painter);
  // The same painting for a one-off render: paths not made yet are made for
  // this paint only and not kept, so a render of a whole page holds one
  // stroke's outline at a time instead of every stroke's. Safe beside
  // itself on other threads, as build() is once prepareToPaint() has run.
  void buildOnce(QPainter& painter);
  void buildSvg(XmlDocument& xml, const NoteData& document, const QRectF& viewport) const override;
  bool onAssetUpdate(const QString& source) override;
  void onHidden() override { clearCachedPaths(); }
  bool followsView() const override { return false; }
  void dispose() override;
  // Solid and gradient paints hold no image: such a stroke paints anywhere
  // once its paths are made.
  bool paintsOffThread() const override { return paintsOffThread_; }
  void prepareToPaint() override {
    if (!hasCachedPaths()) computePaths();
  }

  QRectF moveRect(QPointF position, double scaleX, double scaleY, bool expanded = false) const;
  List<PathPoint> movePoints(QPointF position, double scaleX, double scaleY) const;
  // True for fewer than two points, or when every point after the first has
  // the second's pressure: such a stroke has no real pressure.
  bool shouldSimulatePressure() const;
  // The zoom the stroke was shaped at: the stored zoom, 10 without a usable one.
  double outlineFactor() const;
  // The outline in document coordinates.
  std::vector<QPointF> outlinePoints() const;
  bool hasCachedPaths() const { return fillPath_ || !strokeOutline_.empty(); }

  static QRectF calculateRect(const List<PathPoint>& points);

 protected:
  std::shared_ptr<RendererBase> transformElement(QPointF position, double rotation, double scaleX, double scaleY,
                                                 double shear, double strokeScale) const override;

 private:
  void paintWith(QPainter& painter, QPainter::CompositionMode mode);
  void computePaths();
  // The outline in document coordinates into `outline`.
  void makeOutline(std::vector<QPointF>& outline) const;
  // The polygon through the points, which the fill paint fills; not empty.
  static QPainterPath pointsPath(const List<PathPoint>& points);
  void clearCachedPaths();

  QRectF rect_;
  QRectF expandedRect_;
  QRectF unrotatedExpandedRect_;
  // Known from the element's paints, which never change: a page's bake
  // asks every renderer, and reaching each paint costs it more than this.
  bool paintsOffThread_ = false;
  std::optional<QPainterPath> fillPath_;
  // The outline's points, not its path: a path and the copy a painter makes
  // of it take eight times the memory, too much for a page of many strokes.
  KeptOutline strokeOutline_;
  ElementPaintRenderer strokePaintRenderer_;
  ElementPaintRenderer fillPaintRenderer_;
};

}  // namespace quillet
