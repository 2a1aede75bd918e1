/*
 * Turns parts of an open document into export items, each a rectangle of one page with options,
 * and renders such an item as PNG, as SVG or onto a PDF page's painter. Items come from a scope,
 * from a stored preset or from measuring a page. The current page is drawn with the live editor's
 * renderers, while another page is read from the document and gets renderers of its own, which are
 * disposed after the call. Measuring and rendering take the same lock for their whole run, so they
 * go one at a time even when callers overlap.
 */
#include <application/services/export/export_source.h>

#include <application/bloc/document_bloc.h>
#include <application/bloc/document_state.h>
#include <application/cubits/editor_controller.h>
#include <application/cubits/editor_renderer.h>
#include <application/helpers/area_helper.h>
#include <application/helpers/xml_helper.h>
#include <application/models/viewport.h>
#include <application/renderers/elements/placeholder_renderer.h>
#include <application/renderers/renderer.h>
#include <application/services/export/batch_export.h>
#include <async_state/core/failure.h>
#include <async_state/core/log_sink.h>
#include <async_state/workers/workers.h>
#include <quillet_api/models/document/file_metadata.h>
#include <quillet_api/models/tool/tool.h>
#include <quillet_api/protocol/document_event.h>
#include <quillet_api/protocol/export_preset_events.h>
#include <quillet_api/protocol/tool_events.h>

#include <algorithm>
#include <stdexcept>

namespace quillet {

namespace {

// The sheet of a page that has one (an imported Xournal++ or PDF page, a page
// made from a template with a page size): its initial area.
std::optional<QRectF> sheetOf(const DocumentPage& page) {
  // The first initial area with a real size wins. An initial area without width or height is
  // passed over and the search goes on, so an empty one does not become the page's bounds.
  for (const Area& area : page.areas()) {
    if (!area.isInitial()) continue;
    const QRectF rect = AreaHelper::rect(area).normalized();
    if (rect.width() > 0 && rect.height() > 0) return rect;
  }
  return std::nullopt;
}

// Scale and quality of 1 make one pixel of each unit. Callers hand in normalized rectangles,
// because a negative width or height would later fail validation, as a zero one does.
ImageExportOptions rectOptions(const QRectF& rect) {
  return ImageExportOptions({.width = rect.width(),
                             .height = rect.height(),
                             .x = rect.x(),
                             .y = rect.y(),
                             .scale = 1,
                             .rotation = 0,
                             .padding = ExportPadding(),
                             .quality = 1,
                             .renderBackground = true});
}

[[noreturn]] void failState(const QString& text) { throw std::runtime_error(text.toStdString()); }

}  // namespace

// ExportSource

QString ExportSource::displayName(const QString& pageName) const {
  // A stem that the list lacks is returned unchanged, so the caller has a label in either case.
  for (const PageName& pair : pages())
    if (pair.stem == pageName) return pair.name;
  return pageName;
}

// Rebuilds the items of a preset against the document as it is now. One entry whose area is gone
// fails the whole preset, so no shortened export is made unnoticed.
std::vector<ExportItem> ExportSource::fromPreset(const ExportPreset& preset) const {
  std::vector<ExportItem> made;
  const std::vector<PageName> all = pages();
  for (const AreaPreset& entry : preset.areas()) {
    QString pageName = currentPageName();
    // An entry may give the display name or the stem, and the first page matching either one is
    // taken. A name that matches nothing is kept as it stands; an entry without a page means the
    // current page.
    if (!entry.page().isEmpty()) {
      pageName = entry.page();
      for (const PageName& pair : all)
        if (pair.name == entry.page() || pair.stem == entry.page()) {
          pageName = pair.stem;
          break;
        }
    }
    std::optional<ExportItem> item;
    if (!entry.area()) {
      // Without a rectangle of its own the entry refers to an area by name, and the first area of
      // that name on the page is used.
      for (const ExportItem& area : areas(pageName))
        if (area.name() == entry.name()) {
          item = area;
          break;
        }
      if (!item) failState(QStringLiteral("Area no longer exists: ") + entry.name());
    } else {
      const Area& area = *entry.area();
      // Here the entry brings its own rectangle, so the item does not depend on the page still
      // having that area.
      item.emplace(entry.name(), pageName,
                   rectOptions(QRectF(area.position(), QSizeF(area.width(), area.height())).normalized()),
                   ExportRegion::area);
    }
    // Stored options replace the found ones as a whole, position and size included; the area then
    // supplies only name, page and region. The entry's quality is applied last and overrides the
    // one inside the options.
    const ExportOptions options = entry.options().value_or(item->options);
    item->options = options.toImageOptions().withQuality(entry.quality());
    item->quality = entry.quality();
    made.push_back(std::move(*item));
  }
  return made;
}

QCoro::Task<std::vector<ExportItem>> ExportSource::items(ExportScope scope) {
  std::vector<ExportItem> made;
  switch (scope) {
    case ExportScope::view: made.push_back(view()); break;
    case ExportScope::page: {
      auto bounding = page(currentPageName());
      made.push_back(co_await bounding);
      break;
    }
    case ExportScope::area:
    case ExportScope::pageAreas: made = areas(currentPageName()); break;
    case ExportScope::allPages: {
      const std::vector<PageName> all = pages();
      for (std::size_t i = 0; i < all.size(); ++i) {
        // The next page is read on a worker while this one is measured; the last page has no
        // successor to ask for.
        if (i + 1 < all.size()) readAhead(all[i + 1].stem);
        auto bounding = page(all[i].stem);
        made.push_back(co_await bounding);
      }
      break;
    }
    case ExportScope::allAreas:
      for (const PageName& pair : pages())
        for (ExportItem& item : areas(pair.stem)) made.push_back(std::move(item));
      break;
  }
  co_return made;
}

// DocumentExportSource

struct DocumentExportSource::Target {
  RuntimeDocument document;
  // Null for the current page, whose renderers belong to the editor. Only a viewport built for
  // this target is torn down below.
  std::shared_ptr<const CameraViewport> viewport;
  QSet<QString> hidden;
  // Runs when the last holder lets go, so a render must keep its shared pointer until drawing has
  // ended.
  ~Target() {
    if (!viewport) return;
    for (const auto& r : viewport->backgrounds) r->dispose();
    for (const auto& r : viewport->unbakedElements) r->dispose();
    viewport->disposeImages();
  }
};

DocumentExportSource::DocumentExportSource(DocumentBloc* bloc, std::shared_ptr<const DocumentLoaded> state,
                                           ImageExportOptions defaultOptions)
    : DocumentExportSource(bloc, std::move(state), std::move(defaultOptions), nullptr) {}

// The presets are copied out of the state, so that saving and removing can change this list at
// once while the state itself stays as it is.
DocumentExportSource::DocumentExportSource(DocumentBloc* bloc, std::shared_ptr<const DocumentLoaded> state,
                                           ImageExportOptions defaultOptions, RendererCubit* renderer)
    : bloc_(bloc), state_(std::move(state)), defaultOptions_(std::move(defaultOptions)), renderer_(renderer) {
  if (!state_) throw std::invalid_argument("An export needs an open document");
  const List<ExportPreset>& stored = state_->info().exportPresets();
  presets_.assign(stored.begin(), stored.end());
}

// While presenting, the document's data is taken from the editing state that the presentation
// wraps.
const NoteData& DocumentExportSource::document() const {
  if (const auto presenting = std::dynamic_pointer_cast<const DocumentPresentationState>(state_))
    return presenting->editing()->data();
  return state_->data();
}

// Any state other than a DocumentLoadSuccess counts as having no hidden layers.
QSet<QString> DocumentExportSource::hiddenLayers() const {
  if (const auto* editing = dynamic_cast<const DocumentLoadSuccess*>(state_.get())) return editing->invisibleLayers();
  return {};
}

// A renderer given at construction wins. Otherwise the editor is looked up again on each call, so
// one closed during an await ends in an error here instead of being used further.
RendererCubit& DocumentExportSource::renderer() const {
  if (renderer_) return *renderer_;
  auto* controller = bloc_ ? dynamic_cast<EditorController*>(bloc_->runtime().get()) : nullptr;
  if (!controller || controller->isClosed()) failState(QStringLiteral("The editor of the document is closed"));
  return controller->rendererCubit();
}

std::vector<PageName> DocumentExportSource::pages() const {
  std::vector<PageName> all = document().getPagesWithNames();
  const QString current = currentPageName();
  // The current page is added under its stem when the document's data does not list it, so that it
  // can still be exported.
  if (std::none_of(all.begin(), all.end(), [&](const PageName& p) { return p.stem == current; }))
    all.push_back({current, current});
  return all;
}

QString DocumentExportSource::currentPageName() const { return state_->pageName(); }

QString DocumentExportSource::documentName() const { return state_->metadata().name(); }

ExportItem DocumentExportSource::view() const {
  return ExportItem(QString(), currentPageName(), defaultOptions_, ExportRegion::view);
}

// The current page comes from the state and not from the data, matching what the editor shows. For
// a missing page this throws, which renderPng uses as a check.
DocumentPage DocumentExportSource::resolvePage(const QString& pageName) const {
  if (pageName == currentPageName()) return state_->page();
  if (std::optional<DocumentPage> page = document().getPage(pageName)) return *page;
  failState(QStringLiteral("Page no longer exists: ") + pageName);
}

void DocumentExportSource::readAhead(const QString& pageName) {
  if (!workers_ || pageName == currentPageName()) return;
  for (const auto& [name, reading] : readingAhead_)
    if (name == pageName) return;
  // At most two reads are kept. With A and B waiting, a request for C drops A, and readPage starts
  // A afresh if it is wanted after all.
  if (readingAhead_.size() >= 2) readingAhead_.erase(readingAhead_.begin());
  // The worker gets its own copy of the data and the name, so it does not reach back into this
  // object.
  readingAhead_.emplace_back(pageName, workers_->run([data = document(), pageName] { return data.getPage(pageName); }));
}

QCoro::Task<DocumentPage> DocumentExportSource::readPage(QString pageName) {
  if (!workers_ || pageName == currentPageName()) co_return resolvePage(pageName);
  auto ahead = std::find_if(readingAhead_.begin(), readingAhead_.end(),
                            [&](const auto& reading) { return reading.first == pageName; });
  QCoro::Task<std::optional<DocumentPage>> reading =
      ahead != readingAhead_.end() ? std::move(ahead->second)
                                   : workers_->run([data = document(), pageName] { return data.getPage(pageName); });
  // The entry goes before the await: the task can be taken only once, and readAhead may change the
  // vector while this coroutine is suspended, which would leave the iterator dangling.
  if (ahead != readingAhead_.end()) readingAhead_.erase(ahead);
  std::optional<DocumentPage> page = co_await reading;
  if (!page) failState(QStringLiteral("Page no longer exists: ") + pageName);
  co_return std::move(*page);
}

// Reads the page on the calling thread and throws when it is gone. An area drawn backwards is
// normalized, so its item has a positive size.
std::vector<ExportItem> DocumentExportSource::areas(const QString& pageName) const {
  std::vector<ExportItem> made;
  const DocumentPage page = resolvePage(pageName);
  for (const Area& area : page.areas())
    made.emplace_back(area.name(), pageName,
                      rectOptions(QRectF(area.position(), QSizeF(area.width(), area.height())).normalized()),
                      ExportRegion::area);
  return made;
}

// Expects the caller to hold the lock. A result without a viewport tells the caller to draw with
// the editor's renderers.
QCoro::Task<std::shared_ptr<DocumentExportSource::Target>> DocumentExportSource::target(QString pageName) {
  auto made = std::make_shared<Target>();
  made->hidden = hiddenLayers();
  if (pageName == currentPageName()) {
    made->document = RuntimeDocument::of(state_);
    co_return made;
  }
  auto reading = readPage(pageName);
  const DocumentPage page = co_await reading;
  (void)renderer();  // a missing editor fails before any renderer is set up
  auto building = CameraViewport::build(document(), state_->assetService().get(), page);
  made->viewport = std::make_shared<const CameraViewport>(co_await building);
  made->document = RuntimeDocument{.data = document(),
                                   .page = page,
                                   .assets = state_->assetService().get(),
                                   .invisibleLayers = made->hidden,
                                   .currentLayer = std::nullopt,
                                   .source = state_};
  co_return made;
}

QCoro::Task<ExportItem> DocumentExportSource::page(QString pageName) {
  auto locking = lock_->lock();
  AsyncMutexLock held = co_await locking;
  const QSet<QString> hidden = hiddenLayers();
  std::optional<QRectF> bounds;
  // Joins by corners because QRectF's own union ignores a rectangle with neither width nor height.
  // For example (0,0)-(10,10) and (-5,20)-(5,30) give (-5,0)-(10,30).
  auto unite = [&bounds](const QRectF& rect) {
    bounds = bounds ? QRectF(QPointF(std::min(bounds->left(), rect.left()), std::min(bounds->top(), rect.top())),
                             QPointF(std::max(bounds->right(), rect.right()), std::max(bounds->bottom(), rect.bottom())))
                    : rect;
  };
  if (pageName == currentPageName()) {
    // A page with a sheet exports as the sheet, background and all, not cut
    // to its ink.
    bounds = sheetOf(resolvePage(pageName));
    if (!bounds) bounds = renderer().getPageRect(hidden);
  } else {
    // Only the elements' renderers give the bounds, each set up and let go
    // in turn: no backgrounds, no viewport. The page is built whole when it
    // is rendered.
    auto reading = readPage(pageName);
    const DocumentPage page = co_await reading;
    (void)renderer();  // a missing editor fails before any renderer is set up
    const NoteData& data = document();
    AssetService* assets = state_->assetService().get();
    bounds = sheetOf(page);
    if (!bounds) {
      for (const auto& element : page.content()) {
        auto setting =
            PlaceholderRenderer::setupOrReplace(PlaceholderRenderer::create(element, std::nullopt), data, assets, page);
        const std::shared_ptr<RendererBase> r = co_await setting;
        // An element without a layer cannot be hidden, so it always counts towards the bounds.
        const bool shown = !r->layer() || !hidden.contains(*r->layer());
        const std::optional<QRectF> rect = shown ? r->expandedRect() : std::nullopt;
        // Disposed before the next element is set up, so a long page does not hold the resources
        // of its whole content at once.
        r->dispose();
        if (rect) unite(*rect);
      }
    }
  }
  // The negated comparisons also catch NaN. An empty page, or content with no extent in one
  // direction, gets the default size at the origin.
  if (!bounds || !(bounds->left() < bounds->right()) || !(bounds->top() < bounds->bottom()))
    bounds = QRectF(0, 0, defaultOptions_.width(), defaultOptions_.height());
  // Content thinner than one unit is widened to one: 200 by 0.4 becomes 200 by 1.
  const QRectF rect(bounds->left(), bounds->top(), std::max(bounds->width(), 1.0), std::max(bounds->height(), 1.0));
  co_return ExportItem(displayName(pageName), pageName, rectOptions(rect), ExportRegion::page);
}

QCoro::Task<std::optional<QByteArray>> DocumentExportSource::renderPng(ExportItem item, bool preview) {
  auto locking = lock_->lock();
  AsyncMutexLock held = co_await locking;
  resolvePage(item.pageName());
  ImageExportOptions options = item.options.toImageOptions();
  // Checked before a preview is scaled down, so a preview fails for the same options as the real
  // export.
  validateExportOptions(options);
  if (preview) {
    const ExportPadding& p = options.padding();
    const double longer = std::max(p.left() + options.width() + p.right(), p.top() + options.height() + p.bottom());
    // Limits the longer side of a preview to about 1000 pixels without ever raising the quality:
    // 4000 units at quality 1 drop to 0.25, while 500 units stay at 1.
    if (longer > 0) options = options.withQuality(std::min(options.quality(), 1000 / longer));
  }
  auto preparing = target(item.pageName());
  const std::shared_ptr<Target> on = co_await preparing;
  auto rendering = renderer().render(on->document, options, on->viewport, on->hidden);
  co_return co_await rendering;
}

QCoro::Task<QString> DocumentExportSource::renderSvg(ExportItem item) {
  auto locking = lock_->lock();
  AsyncMutexLock held = co_await locking;
  validateExportOptions(item.options);
  const ImageExportOptions image = item.options.toImageOptions();
  const SvgExportOptions options({.width = image.width(),
                                  .height = image.height(),
                                  .x = image.x(),
                                  .y = image.y(),
                                  .scale = image.scale(),
                                  .rotation = image.rotation(),
                                  .padding = image.padding(),
                                  .renderBackground = image.renderBackground()});
  auto preparing = target(item.pageName());
  const std::shared_ptr<Target> on = co_await preparing;
  const CameraViewport::Renderers& all = on->viewport ? on->viewport->unbakedElements : renderer().renderers();
  // Every element the export covers is drawn, whatever the screen shows:
  // one the screen does not show is shown for the export (a PDF page drawn)
  // and hidden again after it.
  const CameraTransform camera{1, QPointF(image.x(), image.y()), image.scale(), image.rotation(), {}};
  const QRectF covered(image.x(), image.y(), image.width(), image.height());
  std::vector<std::shared_ptr<RendererBase>> borrowed;
  for (const auto& r : all) {
    // For the current page, a renderer already on screen is left out, as it must not be hidden
    // afterwards. The renderers of a viewport built here were never shown by the editor, so that
    // question is not asked of them.
    if (!r->followsView() || !r->isVisible(covered) || (!on->viewport && renderer().isShown(r.get()))) continue;
    try {
      auto showing = r->onVisible(on->document.data, on->document.assets, camera);
      co_await showing;
      // Noted only after showing succeeded, so a renderer that failed gets no matching onHidden.
      borrowed.push_back(r);
    } catch (...) {
      logLine(LogLevel::Warning, QStringLiteral("Preparing an element for the SVG export failed"),
              describeException(std::current_exception()));
    }
  }
  // Hides the borrowed renderers on every way out, an exception included. It is declared after the
  // target and so runs first, before the target disposes of those same renderers.
  struct Hide {
    std::vector<std::shared_ptr<RendererBase>>& borrowed;
    ~Hide() {
      for (const auto& r : borrowed) r->onHidden();
    }
  } hide{borrowed};
  // What the renderers hold only while they show (typeset formulas) is
  // loaded for all of them together first.
  std::vector<QCoro::Task<>> loads;
  // QCoro tasks start when called, so every load is under way before the first is awaited. Each is
  // then awaited in its own try, and one failure does not stop the rest.
  for (const auto& r : all) loads.push_back(r->prepareSvg());
  for (auto& load : loads) {
    try {
      co_await load;
    } catch (...) {
      // That renderer writes what it has (a formula's source).
      logLine(LogLevel::Warning, QStringLiteral("Preparing an element for the SVG export failed"),
              describeException(std::current_exception()));
    }
  }
  const std::unique_ptr<XmlDocument> xml = renderer().renderSVG(on->document, options, on->hidden, on->viewport);
  // A renderer that returns no XML gives an empty string here, not an error.
  co_return xml ? QString::fromUtf8(xml->toByteArray()) : QString();
}

// May be called twice for one item: buildPdf repeats a page when the ink writer could not take
// everything. Each call therefore prepares its target anew and keeps nothing from the last.
QCoro::Task<PdfPagePaint> DocumentExportSource::renderPdfPage(ExportItem item, PdfPageStart start) {
  auto locking = lock_->lock();
  AsyncMutexLock held = co_await locking;
  validateExportOptions(item.options);
  auto preparing = target(item.pageName());
  const std::shared_ptr<Target> on = co_await preparing;
  // What may paint off the UI thread holds nothing of it (no fonts), and so
  // leaves nothing of it in the page's writer either.
  auto offThread = [](const auto& r) { return r->paintsOffThread(); };
  const CameraViewport::Renderers backgrounds =
      on->viewport ? on->viewport->backgrounds : renderer().viewport().backgrounds;
  const CameraViewport::Renderers elements = on->viewport ? on->viewport->unbakedElements : renderer().renderers();
  // One background or element that needs the UI thread is enough to keep the whole page on it. A
  // page with no renderers at all counts as free of it.
  PdfPagePaint paint{.offThread = std::all_of(backgrounds.begin(), backgrounds.end(), offThread) &&
                                  std::all_of(elements.begin(), elements.end(), offThread)};
  // The painter is asked for only now because the caller picks the kind of writer and its
  // resolution from this answer.
  QPainter* painter = start(paint.offThread);
  if (!painter) co_return PdfPagePaint{};
  auto painting = renderer().renderVector(on->document, item.options.toImageOptions(), painter, on->viewport, on->hidden);
  paint.painted = co_await painting;
  co_return paint;
}

// Kept in the local list as well as sent to the document, since the state held here is a snapshot
// that will not show the new preset.
void DocumentExportSource::savePreset(const ExportPreset& preset) {
  presets_.push_back(preset);
  if (bloc_) bloc_->add(ExportPresetCreated({.name = preset.name(), .areas = preset.areas()}));
}

void DocumentExportSource::removePreset(const QString& name) {
  // Removes each preset of that name, as saving does not check for duplicates.
  std::erase_if(presets_, [&](const ExportPreset& p) { return p.name() == name; });
  if (bloc_) bloc_->add(ExportPresetRemoved({.name = name}));
}

// Only the options go into the tool; the item's name, page and region are not carried over.
// Without a bloc nothing happens.
void DocumentExportSource::pin(const ExportItem& item) {
  if (bloc_) bloc_->add(ToolCreated({.tool = ExportTool({.options = item.options})}));
}

}  // namespace quillet
