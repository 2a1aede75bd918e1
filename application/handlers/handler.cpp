/*
 * Gives the host's optional services their fallback behaviour and holds a few helpers that
 * handlers share. Fallbacks that return a value answer at once with none, an empty list or the
 * proposed name, while those that only act show a message. The helpers forward keyboard requests,
 * send tool changes, read the current page and turn new elements to match the camera.
 */
#include <application/handlers/handler.h>

#include <application/i18n/app_localizations.h>
#include <application/renderers/renderer.h>

#include <cmath>
#include <numbers>
#include <stdexcept>

namespace quillet {

const AppLocalizations& HandlerHost::localizations() const { return AppLocalizations::english(); }

QCoro::Task<std::optional<QColor>> HandlerHost::pagePixel(QPointF point) {
  (void)point;
  co_return std::nullopt;
}

QCoro::Task<std::optional<TextStyleSheetItem>> HandlerHost::defaultStyleSheet() { co_return std::nullopt; }

QCoro::Task<std::optional<QString>> HandlerHost::askName(NameRequest request) {
  // validate returns an error text, so a value here means the proposed name is refused. Without a
  // validate function, any name is taken, an empty one included.
  if (request.validate && request.validate(request.initial)) co_return std::nullopt;
  co_return request.initial;
}

QCoro::Task<std::optional<QStringList>> HandlerHost::choosePages(std::vector<PageChoice> pages) {
  (void)pages;
  co_return std::nullopt;
}

QCoro::Task<std::optional<int>> HandlerHost::chooseOne(QString title, QStringList labels) {
  (void)title, (void)labels;
  co_return std::nullopt;
}

QCoro::Task<RendererList> HandlerHost::rayCastPolygon(Polygon polygon, RayCastOptions options) {
  (void)polygon, (void)options;
  // An eraser step on such a host still moves its last position but changes nothing.
  co_return RendererList();
}

// done is not called here, so a caller must not depend on it to finish its work.
void HandlerHost::pickFiles(FilePickRequest request, std::function<void(std::vector<PickedFile>)> done) {
  (void)request, (void)done;
  showMessage(QStringLiteral("This editor cannot open a file dialog"));
}

void HandlerHost::runImportWizard(ImportType type, bool advanced, std::optional<QPointF> position) {
  (void)type, (void)advanced, (void)position;
  showMessage(QStringLiteral("This editor cannot import files"));
}

void HandlerHost::exportElement(const PadElement& element) {
  (void)element;
  showMessage(QStringLiteral("This editor cannot export elements"));
}

void HandlerHost::showExportDialog(const ExportOptions& options) {
  (void)options;
  showMessage(QStringLiteral("This editor cannot export"));
}

void HandlerHost::addToPack(std::vector<PadElement> elements, QRectF rect) {
  (void)elements, (void)rect;
  showMessage(QStringLiteral("This editor cannot add to packs"));
}

void HandlerHost::showAreaExport(const Area& area, AreaExportFormat format) {
  (void)area, (void)format;
  showMessage(QStringLiteral("This editor cannot export"));
}

void HandlerHost::showMoveToLayer(QStringList elements) {
  (void)elements;
  showMessage(QStringLiteral("This editor cannot move elements to another layer"));
}

void HandlerHost::showCollections() { showMessage(QStringLiteral("This editor cannot show the collections")); }

HandlerActions Handler::getActions(HandlerHost& host) {
  // The callbacks hold the host by reference and must not outlive it. Whether the command was
  // handled is not passed on.
  return {
      {HandlerIntent::pasteText, [&host] { host.invokeIntent(ApplicationIntent::paste); }},
      {HandlerIntent::selectAllText, [&host] { host.invokeIntent(ApplicationIntent::selectAll); }},
  };
}

bool Handler::changeTool(HandlerHost& host, Tool tool) {
  if (!host.state()) return false;
  host.addDocumentEvent(ToolsChanged({.tools = List<Tool>({std::move(tool)})}));
  // True means the event was handed to the host, not that the document has changed.
  return true;
}

std::optional<DocumentPage> EventContext::getPage() const {
  if (auto state = getState()) return state->page();
  return std::nullopt;
}

PadElement orientCreatedElement(const PadElement& element, double rotation) {
  if (rotation == 0) return element;
  const std::shared_ptr<RendererBase> renderer = RendererBase::fromInstance(element);
  // Without a rectangle the centre is (0, 0), which the turn leaves in place, so only the rotation
  // remains.
  const QPointF c = renderer->rect().value_or(QRectF()).center();
  const double cos = std::cos(-rotation), sin = std::sin(-rotation);
  // Turns the centre about the origin by the negative angle. For a rotation of pi/2, the centre
  // (10, 0) goes to (0, -10).
  const QPointF turned(c.x() * cos - c.y() * sin, c.x() * sin + c.y() * cos);
  RendererBase::TransformOptions options;
  // An offset, not a target: (-10, -10) in that example. The angle is given in degrees, here -90,
  // while the parameter is in radians.
  options.position = turned - c;
  options.rotation = -rotation * 180 / std::numbers::pi;
  const std::shared_ptr<RendererBase> transformed = renderer->transform(options);
  if (!transformed) return element;
  // The visit supplies the element's concrete type, which the cast needs to reach the turned
  // element. If the renderer is of another type, the element comes back unturned.
  return element.visit([&](const auto& e) -> PadElement {
    using T = std::decay_t<decltype(e)>;
    if (auto typed = dynamic_cast<const Renderer<T>*>(transformed.get())) return typed->element();
    return element;
  });
}

}  // namespace quillet
