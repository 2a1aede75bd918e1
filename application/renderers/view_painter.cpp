/*
 * Composes a page view from back to front: white and the backgrounds, the picture below the layer,
 * area frames, the baked picture, the live renderers and the picture above. ViewPainter::paint
 * filters the live renderers by layer and state and hands them to paintEach, which gathers pen
 * strokes by combine id and sends each renderer through paintOne. ForegroundPainter uses the same
 * route through paintRenderers and adds the selection frame. The order in paint matters, because
 * the camera transform and the area clip affect whatever is drawn after them. The shouldRepaint
 * methods compare two painters without drawing.
 */
#include <application/renderers/view_painter.h>

#include <application/helpers/area_helper.h>
#include <application/helpers/rect_helper.h>
#include <application/renderers/elements/pen_renderer.h>
#include <application/renderers/paint_layers.h>
#include <application/renderers/renderer.h>
#include <vireo_core/color/color_helper.h>

#include <QPainter>

#include <algorithm>
#include <set>

namespace quillet {

namespace {

// `pen` is the renderer as a pen stroke, or null for any other.
void paintOne(QPainter& painter, RendererBase& renderer, PenRenderer* pen, QSizeF size, const CameraTransform& camera,
              const ColorScheme* colors, bool combined, bool keepPaths) {
  // True means that a painter state was saved on the way, and it has to be popped once the
  // renderer has painted.
  const bool saved = renderer.transformCanvas(painter);
  // Dropping pen sends a lone stroke through the ordinary build. Members of a group take
  // buildCombined whatever keepPaths says, so buildOnce is left for lone strokes without kept
  // paths.
  if (!combined && keepPaths) pen = nullptr;
  if (pen && combined)
    pen->buildCombined(painter);
  else if (pen)
    pen->buildOnce(painter);
  else
    renderer.build(painter, size, camera, colors);
  if (saved) painter.restore();
}

const QString* combineIdOf(const PenRenderer* pen) {
  if (!pen) return nullptr;
  const auto* id = pen->combineId();
  // Null both for a missing id and for an unset one. The result points into the renderer, so it is
  // good only while the renderer lives and keeps its id.
  return id && *id ? &**id : nullptr;
}

void drawAreaFrame(QPainter& painter, const Area& area, QColor color, double zoom) {
  painter.save();
  painter.setBrush(Qt::NoBrush);
  // Dividing by the zoom keeps the frame 5 view pixels wide. Growing the rectangle by half of that
  // puts the inner edge of the line on the area's border: at zoom 2 the pen is 2.5 and the growth
  // 1.25.
  painter.setPen(QPen(color, 5 / zoom));
  const double grow = 2.5 / zoom;
  painter.drawRect(AreaHelper::rect(area).adjusted(-grow, -grow, grow, grow));
  painter.restore();
}

// paintRenderers on renderers that their owners keep alive meanwhile: a
// tile of a dense page paints thousands, and a count taken and given back
// for each would reach into each renderer twice more.
void paintEach(QPainter& painter, QSizeF size, const CameraTransform& camera, const ColorScheme* colors,
               const std::vector<RendererBase*>& renderers, bool keepPaths) {
  // Each renderer is asked once whether it is a pen stroke and in a group:
  // a dense page paints many, and in every tile they reach.
  struct Entry {
    RendererBase* renderer;
    // Null for a renderer that is not a pen stroke.
    PenRenderer* pen;
    const QString* combineId;
  };
  std::vector<Entry> entries;
  entries.reserve(renderers.size());
  // Filled completely before anything is painted, since the first member of a group has to paint
  // the later ones too.
  QHash<QString, std::vector<Entry>> groups;
  for (RendererBase* renderer : renderers) {
    auto* pen = dynamic_cast<PenRenderer*>(renderer);
    const Entry entry{renderer, pen, combineIdOf(pen)};
    entries.push_back(entry);
    if (entry.combineId) groups[*entry.combineId].push_back(entry);
  }
  std::set<QString> painted;
  for (const Entry& entry : entries) {
    const QString* id = entry.combineId;
    if (!id) {
      paintOne(painter, *entry.renderer, entry.pen, size, camera, colors, false, keepPaths);
      continue;
    }
    // The group was already painted at its first member. The order stroke, box, stroke with one
    // shared id thus paints both strokes and then the box.
    if (!painted.insert(*id).second) continue;
    const auto& group = groups[*id];
    // A single stroke has no partner to overlap with, so it needs no offscreen layer, but it is
    // still built as a combined one.
    if (group.size() == 1) {
      paintOne(painter, *group[0].renderer, group[0].pen, size, camera, colors, true, keepPaths);
      continue;
    }
    std::optional<QRectF> bounds;
    bool unbounded = false;
    for (const Entry& member : group) {
      const auto r = member.renderer->expandedRect();
      // One member without a rectangle makes the union useless as a bound, so the layer is then
      // opened without any.
      if (!r)
        unbounded = true;
      else
        bounds = bounds ? bounds->united(*r) : *r;
    }
    OffscreenLayer layer(painter, unbounded ? std::nullopt : bounds);
    // Without an inner painter the group is skipped.
    if (QPainter* inner = layer.painter())
      for (const Entry& member : group)
        paintOne(*inner, *member.renderer, member.pen, size, camera, colors, true, keepPaths);
    layer.end();
  }
}

}  // namespace

void paintRenderers(QPainter& painter, QSizeF size, const CameraTransform& camera, const ColorScheme* colors,
                    const std::vector<std::shared_ptr<RendererBase>>& renderers, bool keepPaths) {
  std::vector<RendererBase*> each;
  each.reserve(renderers.size());
  // Plain pointers are enough here, as the caller's list owns the renderers until the call
  // returns.
  for (const auto& renderer : renderers) each.push_back(renderer.get());
  paintEach(painter, size, camera, colors, each, keepPaths);
}

void ViewPainter::paint(QPainter& painter, QSizeF size) const {
  const ColorScheme* colors = colorScheme ? &*colorScheme : nullptr;
  const double zoom = transform.size;
  // Filled before the camera transform is applied, so the rectangle is in view pixels and covers
  // the view at any zoom. Source mode replaces what was there instead of blending with it.
  if (renderBackground) {
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(QRectF(QPointF(0, 0), size), Qt::white);
    painter.restore();
  }
  // Matched by the restore at the end, which undoes both the camera and the area clip.
  painter.save();
  transform.applyToCanvas(painter);
  // Stands in for a missing viewport, so the code below needs no null checks and the area frames
  // are still drawn.
  const CameraViewport empty;
  const CameraViewport& viewport = cameraViewport ? *cameraViewport : empty;
  if (renderBackground)
    for (const auto& background : viewport.backgrounds) background->build(painter, size, transform, colors);

  const QRectF target = viewport.toRect();
  auto drawPicture = [&](const QImage& image) {
    if (image.isNull()) return;  // released while this frame was queued
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, image, viewport.toImageSourceRect(image.size()));
    painter.restore();
  };
  // Drawn before the clip is set, so like the backgrounds it also shows outside the current area,
  // and the frames lie on top of it.
  if (renderLayerImages && viewport.belowLayerImage) drawPicture(*viewport.belowLayerImage);

  if (currentArea) {
    drawAreaFrame(painter, *currentArea,
                  currentArea->color() ? ColorHelper::toColor(*currentArea->color())
                  : colors             ? colors->primary
                                       : QColor::fromRgba(0xFF4CAF50),
                  zoom);
    // The view's rectangle in page coordinates, the space the areas are in.
    const QRectF visible = transform.localToGlobalRect(QRectF(QPointF(0, 0), size));
    const QRectF current = AreaHelper::rect(*currentArea);
    for (const Area& other : page.areas()) {
      const QRectF r = AreaHelper::rect(other);
      // Leaves out the current area, which has its frame already, those out of view, and those
      // that overlap the current one, whose frames could run through it.
      if (other == *currentArea || !RectHelper::overlaps(r, visible) || RectHelper::overlaps(r, current)) continue;
      drawAreaFrame(painter, other,
                    other.color() ? ColorHelper::toColor(*other.color())
                    : colors      ? colors->secondary
                                  : QColor::fromRgba(0xFF9E9E9E),
                    zoom);
    }
    // Set only after the frames, which lie outside the area and would be cut away. Intersecting
    // keeps a clip that the caller has set, such as one around a part of the view.
    painter.setClipRect(current, Qt::IntersectClip);
  }

  const bool unbaked = someRenderers ? !someRenderers->empty() : !viewport.visibleUnbakedElements.empty();
  // With neither baked nor live elements the picture is not drawn, even if the viewport still
  // holds one. A given someRenderers list decides what counts as live here, before hidden ones are
  // filtered out.
  if (renderBakedImage && viewport.image && (!viewport.bakedElements.empty() || unbaked)) drawPicture(*viewport.image);

  // The viewport holds them while they paint.
  std::vector<RendererBase*> live;
  live.reserve(someRenderers ? someRenderers->size() : viewport.visibleUnbakedElements.size());
  auto consider = [&](RendererBase* renderer) {
    // A renderer without a layer passes this test whatever layers are invisible.
    if (renderer->layer() && invisibleLayers.contains(*renderer->layer())) return;
    // With no states at all the lookup by id is spared for each renderer. Of the states only
    // hidden keeps a renderer out.
    if (!viewport.rendererStates.isEmpty()) {
      const auto state = viewport.rendererStates.find(renderer->id());
      if (state != viewport.rendererStates.end() && *state == RendererState::hidden) return;
    }
    live.push_back(renderer);
  };
  if (someRenderers)
    for (RendererBase* renderer : *someRenderers) consider(renderer);
  else
    for (const auto& renderer : viewport.visibleUnbakedElements) consider(renderer.get());
  paintEach(painter, size, transform, colors, live, keepPaths);

  // Comes last to cover the live renderers, and is still clipped to the current area.
  if (renderLayerImages && viewport.aboveLayerImage) drawPicture(*viewport.aboveLayerImage);
  painter.restore();
}

bool ViewPainter::shouldRepaint(const ViewPainter& previous) const {
  // The viewport and the list of renderers are compared as pointers. A change made inside the same
  // viewport object is not seen here, so new content has to come as a new object.
  return !(page == previous.page) || renderBackground != previous.renderBackground ||
         renderBakedImage != previous.renderBakedImage || renderLayerImages != previous.renderLayerImages ||
         !(transform == previous.transform) || cameraViewport != previous.cameraViewport ||
         someRenderers != previous.someRenderers || invisibleLayers != previous.invisibleLayers ||
         currentArea != previous.currentArea || colorScheme != previous.colorScheme;
}

void ForegroundPainter::paint(QPainter& painter, QSizeF size) const {
  const bool hasRenderers = renderers && !renderers->empty();
  if (!hasRenderers && !selection) return;
  painter.save();
  transform.applyToCanvas(painter);
  if (hasRenderers) paintRenderers(painter, size, transform, &colorScheme, *renderers);
  if (selection) {
    // The navigator's 72 pixels cover part of the view: frame only what shows.
    QRectF usable(0, 0, size.width() - 72, size.height());
    if (navigatorPosition == NavigatorPosition::left) usable.translate(72, 0);
    // The usable part is brought into page coordinates, where the selection is. A selection from
    // 100 to 160 in that view, unzoomed, is framed from 100 to 128, with the line closing along
    // the navigator.
    const QRectF r = selection->intersected(transform.localToGlobalRect(usable));
    // A selection wholly behind the navigator or out of view leaves an empty rectangle, for which
    // no frame is drawn.
    if (r.left() < r.right() && r.top() < r.bottom()) {
      painter.setBrush(Qt::NoBrush);
      painter.setPen(QPen(colorScheme.primary, 5 / transform.size));
      painter.drawRoundedRect(r, 2, 2);
    }
  }
  painter.restore();
}

bool ForegroundPainter::shouldRepaint(const ForegroundPainter& previous) const {
  // The renderers are compared as a pointer, so null and an empty list differ although neither
  // paints anything.
  return !(renderers == previous.renderers && transform == previous.transform && selection == previous.selection &&
           colorScheme == previous.colorScheme);
}

}  // namespace quillet
