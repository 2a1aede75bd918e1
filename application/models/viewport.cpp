/*
 * Holds what a canvas needs to draw a page: lists of renderers, up to three baked images and the
 * geometry they were made at. build creates a first unbaked viewport, bake turns one into a baked
 * one, and unbake goes back to live painting. These return new viewports that share renderers and
 * images with the old one, so replacing a viewport does not release its pixels; disposeImages is
 * the separate step for that.
 */
#include <application/models/viewport.h>

#include <application/renderers/elements/placeholder_renderer.h>
#include <application/renderers/renderer.h>
#include <async_state/core/failure.h>
#include <async_state/core/log_sink.h>
#include <quillet_api/models/document/note_data.h>
#include <quillet_api/models/page/document_page.h>

#include <algorithm>
#include <unordered_set>
#include <vector>

namespace quillet {

namespace {

QString viewportNumber(double v) { return QString::number(v, 'g', 17); }

QString listText(const CameraViewport::Renderers& list) {
  QStringList ids;
  for (const auto& r : list) ids << r->id();
  return "[" + ids.join(", ") + "]";
}

QString optionalNumber(const std::optional<double>& v) { return v ? viewportNumber(*v) : QStringLiteral("null"); }

// A null pointer prints as null, while an image already emptied by disposeImages prints as
// Image(0x0).
QString imageText(const BakedImage& image) {
  if (!image) return QStringLiteral("null");
  return QStringLiteral("Image(%1x%2)").arg(image->width()).arg(image->height());
}

QString statesText(const QHash<QString, RendererState>& states) {
  QStringList parts;
  for (auto it = states.begin(); it != states.end(); ++it) parts << it.key() + ": RendererState.hidden";
  // QHash iteration order is unspecified, so sorting keeps the text the same for equal contents.
  parts.sort();
  return "{" + parts.join(", ") + "}";
}

QString layersText(const QSet<QString>& layers) {
  QStringList ids(layers.begin(), layers.end());
  ids.sort();
  return "{" + ids.join(", ") + "}";
}

}  // namespace

QSizeF CameraViewport::toSize(bool inDocument) const {
  // A viewport without a measured area counts as 0 by 0. A width of 800 at scale 2 covers 400
  // document units.
  const double w = width.value_or(0), h = height.value_or(0);
  return inDocument ? QSizeF(w / scale, h / scale) : QSizeF(w, h);
}

QSizeF CameraViewport::toRealSize(bool inDocument) const { return toSize(inDocument) / factorOf(resolution); }

QRectF CameraViewport::toRealRect() const {
  QRectF real(QPointF(), toRealSize(true));
  // The covered area extends equally on both sides of the screen area, so the smaller rectangle
  // shares its centre. If toRect() is 400 by 200 at the origin and the factor is 2, the result is
  // 200 by 100 at (100, 50).
  real.moveCenter(toRect().center());
  return real;
}

QRectF CameraViewport::toImageSourceRect(QSizeF imageSize) const {
  // Converts logical size to image pixels and cuts it to the image: 800 at ratio 1.5 asks for
  // 1200, but an image 1199 wide yields 1199. imageSize must not be negative, since std::clamp
  // needs low <= high.
  return QRectF(0, 0, std::clamp(width.value_or(0) * pixelRatio, 0.0, imageSize.width()),
                std::clamp(height.value_or(0) * pixelRatio, 0.0, imageSize.height()));
}

CameraViewport CameraViewport::bake(BakeValues v) const {
  // Starts from an empty viewport, so unbakedElements and visibleUnbakedElements end up empty
  // unless the caller adds them afterwards with withUnbaked.
  CameraViewport next;
  next.kind = Kind::baked;
  next.backgrounds = backgrounds;
  next.bakedElements = std::move(v.bakedElements);
  next.visibleElements = std::move(v.visibleElements);
  next.width = v.width;
  next.height = v.height;
  // Unlike the other geometry, a missing viewportSize falls back to the current one, so a bake
  // does not lose the last reported canvas.
  next.viewportSize = v.viewportSize ? v.viewportSize : viewportSize;
  next.pixelRatio = v.pixelRatio;
  next.scale = v.scale;
  next.x = v.x;
  next.y = v.y;
  next.resolution = v.resolution;
  next.rendererStates = std::move(v.rendererStates);
  next.invisibleLayers = std::move(v.invisibleLayers);
  next.image = std::move(v.image);
  next.belowLayerImage = std::move(v.belowLayerImage);
  next.aboveLayerImage = std::move(v.aboveLayerImage);
  return next;
}

CameraViewport::Renderers CameraViewport::visibleUnbaked(const Renderers& visible, const Renderers& unbaked) {
  if (visible.empty() || unbaked.empty()) return {};
  // When the lists share their contents there is nothing to filter, which saves building the set.
  if (visible.sharesWith(unbaked)) return visible;
  // Raw pointers suffice for the lookup because unbaked keeps the renderers alive during the call.
  // The result follows the order of visible: [a, b, c] against [c, a] gives [a, c].
  std::unordered_set<const RendererBase*> members;
  members.reserve(unbaked.size());
  for (const auto& r : unbaked) members.insert(r.get());
  std::vector<std::shared_ptr<RendererBase>> result;
  for (const auto& r : visible)
    if (members.contains(r.get())) result.push_back(r);
  return Renderers(std::move(result));
}

CameraViewport CameraViewport::unbake(UnbakeOptions options) const {
  CameraViewport next;
  next.backgrounds = options.backgrounds ? *options.backgrounds : backgrounds;
  // A given option wins even when it is an empty list; only an absent one is derived. The derived
  // list puts the baked elements after the unbaked ones, so no renderer is lost when the baked
  // list is dropped.
  if (options.unbakedElements) {
    next.unbakedElements = *options.unbakedElements;
  } else if (bakedElements.empty()) {
    next.unbakedElements = unbakedElements;
  } else {
    auto all = unbakedElements.toVector();
    all.insert(all.end(), bakedElements.begin(), bakedElements.end());
    next.unbakedElements = Renderers(std::move(all));
  }
  // Without an explicit list, every unbaked element counts as visible, not just those visible
  // before. This must come after unbakedElements is set, and visibleUnbaked below needs both
  // lists.
  next.visibleElements = options.visibleElements ? *options.visibleElements : next.unbakedElements;
  next.visibleUnbakedElements = options.visibleUnbakedElements
                                    ? *options.visibleUnbakedElements
                                    : visibleUnbaked(next.visibleElements, next.unbakedElements);
  next.rendererStates = options.rendererStates ? *options.rendererStates : rendererStates;
  // Only geometry and layer visibility are copied from here on. The images stay with this
  // viewport, which still has to be disposed of by its holder.
  next.width = width;
  next.height = height;
  next.viewportSize = viewportSize;
  next.pixelRatio = pixelRatio;
  next.scale = scale;
  next.x = x;
  next.y = y;
  next.resolution = resolution;
  next.invisibleLayers = invisibleLayers;
  return next;
}

CameraViewport CameraViewport::withUnbaked(Renderers unbaked, Renderers visible, Renderers visibleUnbakedList) const {
  CameraViewport next = *this;
  next.unbakedElements = std::move(unbaked);
  next.visibleElements = std::move(visible);
  next.visibleUnbakedElements = std::move(visibleUnbakedList);
  return next;
}

CameraViewport CameraViewport::replaceUnbaked(Renderers unbaked, Renderers visible,
                                              Renderers visibleUnbakedList) const {
  // kind is copied too, so a baked viewport stays baked with an empty bakedElements list and goes
  // on showing its images.
  CameraViewport next = withUnbaked(std::move(unbaked), std::move(visible), std::move(visibleUnbakedList));
  next.bakedElements = {};
  return next;
}

void CameraViewport::disposeImages(const CameraViewport* except) const {
  // Empties the shared QImage instead of dropping the pointer, so other viewports holding the same
  // pointer see a null image as well. This is why a const method can release pixels.
  auto release = [](const BakedImage& image, const BakedImage* keep) {
    if (!image || (keep && *keep == image)) return;
    *image = QImage();
  };
  // Images are compared slot by slot: one survives only if except holds it in the same slot. Pass
  // the successor viewport when it reuses images of this one.
  release(image, except ? &except->image : nullptr);
  release(belowLayerImage, except ? &except->belowLayerImage : nullptr);
  release(aboveLayerImage, except ? &except->aboveLayerImage : nullptr);
}

// document and page are taken by value so they live in the coroutine across its suspensions.
// assets is a plain pointer and must outlive the task.
QCoro::Task<CameraViewport> CameraViewport::build(NoteData document, AssetService* assets, DocumentPage page) {
  std::vector<std::shared_ptr<RendererBase>> backgrounds;
  for (const auto& background : page.backgrounds()) backgrounds.push_back(RendererBase::fromInstance(background));
  std::vector<std::shared_ptr<RendererBase>> elements;
  // Each element starts as a placeholder, which the later loop sets up or exchanges for another
  // renderer.
  for (const auto& element : page.content()) elements.push_back(PlaceholderRenderer::create(element, std::nullopt));
  for (auto& background : backgrounds) {
    // A background that cannot be read is left out; the page still draws.
    try {
      auto pending = background->setup(document, assets, page);
      co_await pending;
    } catch (...) {
      logLine(LogLevel::Error, QStringLiteral("Failed to set up a page background"),
              describeException(std::current_exception()));
      background->dispose();
      // Only marks the entry; erasing here would invalidate the iterators of the running loop. The
      // nulls are removed right after it.
      background.reset();
    }
  }
  std::erase(backgrounds, nullptr);
  for (auto& element : elements) {
    auto pending = PlaceholderRenderer::setupOrReplace(element, document, assets, page);
    // The returned renderer may be a different object, so it has to be stored back before the
    // lists are made.
    element = co_await pending;
  }
  // Width, height and images stay unset, and the same list serves as unbaked, visible and visible
  // unbaked: everything is painted live.
  CameraViewport viewport;
  viewport.backgrounds = Renderers(std::move(backgrounds));
  viewport.unbakedElements = Renderers(std::move(elements));
  viewport.visibleElements = viewport.unbakedElements;
  viewport.visibleUnbakedElements = viewport.unbakedElements;
  co_return CameraViewport(viewport);
}

QString CameraViewport::toString() const {
  auto size = viewportSize ? QStringLiteral("Size(%1, %2)")
                                 .arg(viewportNumber(viewportSize->width()), viewportNumber(viewportSize->height()))
                           : QStringLiteral("null");
  // Qualified because the member toString would otherwise hide the free function.
  const QString res = quillet::toString(resolution);
  if (!isBaked())
    return QStringLiteral(
               "CameraViewport.unbaked(backgrounds: %1, bakedElements: %2, unbakedElements: %3, visibleElements: %4, "
               "visibleUnbakedElements: %5, width: %6, height: %7, viewportSize: %8, pixelRatio: %9, scale: %10, "
               "x: %11, y: %12, resolution: %13, rendererStates: %14, invisibleLayers: %15, image: %16, "
               "belowLayerImage: %17, aboveLayerImage: %18)")
        .arg(listText(backgrounds), listText(bakedElements), listText(unbakedElements), listText(visibleElements),
             listText(visibleUnbakedElements), optionalNumber(width), optionalNumber(height), size,
             viewportNumber(pixelRatio))
        .arg(viewportNumber(scale), viewportNumber(x), viewportNumber(y), res, statesText(rendererStates),
             layersText(invisibleLayers), imageText(image), imageText(belowLayerImage), imageText(aboveLayerImage));
  // Arguments are matched by placeholder number, and the second arg call fills the numbers the
  // first left over. Here resolution sits between x and y, so the argument order must change
  // together with the text.
  return QStringLiteral(
             "CameraViewport.baked(backgrounds: %1, image: %2, belowLayerImage: %3, aboveLayerImage: %4, width: %5, "
             "height: %6, viewportSize: %7, pixelRatio: %8, bakedElements: %9, unbakedElements: %10, "
             "visibleElements: %11, visibleUnbakedElements: %12, scale: %13, x: %14, resolution: %15, y: %16, "
             "rendererStates: %17, invisibleLayers: %18)")
      .arg(listText(backgrounds), imageText(image), imageText(belowLayerImage), imageText(aboveLayerImage),
           optionalNumber(width), optionalNumber(height), size, viewportNumber(pixelRatio), listText(bakedElements))
      .arg(listText(unbakedElements), listText(visibleElements), listText(visibleUnbakedElements),
           viewportNumber(scale), viewportNumber(x), res, viewportNumber(y), statesText(rendererStates),
           layersText(invisibleLayers));
}

}  // namespace quillet
