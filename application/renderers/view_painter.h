#pragma once

#include <application/models/transform.h>
#include <application/models/viewport.h>
#include <material_vireo/look/color_scheme.h>
#include <quillet_api/models/page/area.h>
#include <quillet_api/models/page/document_page.h>

#include <QSet>
#include <QSizeF>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class QPainter;

namespace quillet {

// Paints the renderers in order; pen strokes that share a combine id are
// painted together, at the place of the first, into one offscreen layer.
// Without keepPaths, pen strokes not yet painted make their paths for this
// paint only.
void paintRenderers(QPainter& painter, QSizeF viewSize, const CameraTransform& camera, const ColorScheme* colors,
                    const std::vector<std::shared_ptr<RendererBase>>& renderers, bool keepPaths = true);

// Paints the document layer: white and the backgrounds, the pictures of
// the viewport, the area frames and the live renderers. Also serves every
// off-screen render of a page.
struct ViewPainter {
  DocumentPage page;
  // When set its frame is drawn and everything after it clipped to it.
  std::optional<Area> currentArea;
  bool renderBackground = true;
  bool renderBakedImage = true;
  bool renderLayerImages = true;
  // False for a one-off render of a page: pen strokes then keep no paths,
  // so the render holds one stroke's outline at a time, not every stroke's.
  bool keepPaths = true;
  std::shared_ptr<const CameraViewport> cameraViewport;
  // When set, painted in place of the viewport's visible unbaked renderers:
  // some of them (a tile's), which the viewport keeps alive meanwhile.
  std::shared_ptr<const std::vector<RendererBase*>> someRenderers;
  CameraTransform transform;
  std::optional<ColorScheme> colorScheme;
  QSet<QString> invisibleLayers;

  void paint(QPainter& painter, QSizeF size) const;
  bool shouldRepaint(const ViewPainter& previous) const;
};

// Paints the tool foregrounds and the frame around the selected elements,
// above the view painter.
struct ForegroundPainter {
  enum class NavigatorPosition { left, right };

  ColorScheme colorScheme;
  std::shared_ptr<const std::vector<std::shared_ptr<RendererBase>>> renderers;
  CameraTransform transform;
  // The bounds of the selected elements, when elements are selected.
  std::optional<QRectF> selection;
  NavigatorPosition navigatorPosition = NavigatorPosition::right;

  void paint(QPainter& painter, QSizeF size) const;
  bool shouldRepaint(const ForegroundPainter& previous) const;
};

}  // namespace quillet
