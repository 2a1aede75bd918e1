/*
 * Keeps a page drawable when an element's own renderer fails, by swapping in a dashed, hatched
 * box. Failure is caught at two points: create covers a throw while the renderer is made,
 * setupOrReplace a throw while it is set up. Both log the element and can size the box with
 * boundsOf, though setupOrReplace prefers the rect the failed renderer already had. The box keeps
 * the element as its source element, which is also what setupOrReplace reads to build a
 * replacement.
 */
#include <application/renderers/elements/placeholder_renderer.h>

#include <application/helpers/rect_helper.h>
#include <async_state/core/failure.h>
#include <async_state/core/log_sink.h>
#include <quillet_api/models/document/note_data.h>
#include <quillet_api/models/page/document_page.h>

#include <QPainter>

#include <exception>
#include <vector>

namespace quillet {

namespace {

template <class Points>
std::optional<QRectF> pointBounds(const Points& points) {
  if (points.empty()) return std::nullopt;
  std::vector<QPointF> all;
  all.reserve(points.size());
  for (const auto& p : points) all.emplace_back(p.x(), p.y());
  return RectHelper::boundsOf(all);
}

QString describe(const PadElement& element) {
  return QStringLiteral("\"%1\" element %2")
      .arg(QString::fromUtf8(element.typeValue().data(), qsizetype(element.typeValue().size())),
           element.id().value_or(QStringLiteral("without id")));
}

}  // namespace

PlaceholderRenderer::PlaceholderRenderer(PadElement element, std::optional<QString> layer, std::optional<QRectF> rect)
    : Renderer<PadElement>(std::move(element), std::move(layer)), rect_(rect) {
  // The parameter has been moved from by now, so the copy is taken from the base's element().
  setSourceElement(std::make_shared<const PadElement>(this->element()));
}

// The first matching branch wins, so their order matters: a kind with position, width and height
// must be tested before one with just a position, or it would shrink to the 32 by 32 mark.
std::optional<QRectF> PlaceholderRenderer::boundsOf(const PadElement& element) {
  return element.visit([](const auto& e) -> std::optional<QRectF> {
    if constexpr (requires { e.points(); }) {
      return pointBounds(e.points());
    } else if constexpr (requires {
                           e.firstPosition();
                           e.secondPosition();
                         }) {
      return RectHelper::normalized(QRectF(e.firstPosition(), e.secondPosition()));
    } else if constexpr (requires {
                           e.position();
                           e.width();
                           e.height();
                         }) {
      return RectHelper::normalized(QRectF(e.position(), QSizeF(e.width(), e.height())));
    } else if constexpr (requires { e.position(); }) {
      // Text lays out only in its renderer; mark where it starts.
      return QRectF(e.position(), QSizeF(32, 32));
    } else {
      return std::nullopt;
    }
  });
}

void PlaceholderRenderer::build(QPainter& painter, QSizeF, const CameraTransform& camera, const ColorScheme*) {
  if (!rect_ || rect_->isEmpty()) return;
  painter.save();
  const QColor grey(0x9E, 0x9E, 0x9E);
  // At camera.size 4 the pen is 0.25 wide, which a painter scaled by 4 shows as 1.
  painter.setPen(QPen(grey, 1 / camera.size, Qt::DashLine));
  painter.setBrush(QBrush(QColor(0x9E, 0x9E, 0x9E, 0x40), Qt::BDiagPattern));
  painter.drawRect(*rect_);
  painter.restore();
}

std::shared_ptr<RendererBase> PlaceholderRenderer::create(const PadElement& element, std::optional<QString> layer) {
  try {
    // layer is not moved here, since the placeholder below still needs it after a throw.
    return RendererBase::fromInstance(element, layer);
  } catch (...) {
    logLine(LogLevel::Error, QStringLiteral("Failed to create the renderer of the ") + describe(element),
            describeException(std::current_exception()));
  }
  auto placeholder = std::make_shared<PlaceholderRenderer>(element, std::move(layer), boundsOf(element));
  return placeholder;
}

QCoro::Task<std::shared_ptr<RendererBase>> PlaceholderRenderer::setupOrReplace(std::shared_ptr<RendererBase> renderer,
                                                                               NoteData document, AssetService* assets,
                                                                               DocumentPage page) {
  // C++ allows no co_await inside a catch block, so the exception is kept and dealt with after it.
  std::exception_ptr error;
  try {
    {
      auto pending = renderer->setup(document, assets, page);
      co_await pending;
    }
  } catch (...) {
    error = std::current_exception();
  }
  if (!error) co_return std::shared_ptr<RendererBase>(renderer);
  const auto& source = renderer->sourceElement();
  if (!source) std::rethrow_exception(error);  // not an element of the page: the caller decides
  logLine(LogLevel::Error, QStringLiteral("Failed to set up the renderer of the ") + describe(*source),
          describeException(error));
  auto placeholder = std::make_shared<PlaceholderRenderer>(*source, renderer->layer(),
                                                           renderer->rect() ? renderer->rect() : boundsOf(*source));
  renderer->dispose();
  {
    // The qualified name calls the base setup directly, without virtual dispatch. There is no
    // second fallback: a throw here reaches the caller.
    auto pending = placeholder->RendererBase::setup(document, assets, page);
    co_await pending;
  }
  co_return std::shared_ptr<RendererBase>(placeholder);
}

}  // namespace quillet
