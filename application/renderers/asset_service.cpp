/*
 * Keeps three caches keyed by source, for decoded images, raw bytes and opened PDFs, and limits
 * how many PDF pages render at once. A request joins the Pending entry of its source, or inserts
 * one and detaches a load wrapped in settle, which drops the entry when the load failed or came
 * back empty and then wakes the waiters. A PDF is opened from the byte cache, while an image load
 * reads its source itself. The public coroutines hold the shared State, not the service, across
 * their waits, so they can finish after the service is gone.
 */
#include <application/renderers/asset_service.h>

#include <application/helpers/element_data.h>
#include <application/helpers/svg_bytes.h>
#include <application/renderers/pdf/checked_pdf.h>
#include <async_state/async/completer.h>
#include <async_state/async/detach.h>
#include <async_state/core/cancel_token.h>
#include <async_state/core/failure.h>
#include <async_state/core/log_sink.h>
#include <async_state/workers/pool_workers.h>
#include <quillet_api/helpers/data_uri.h>
#include <quillet_api/helpers/image_type.h>
#include <quillet_api/models/page/document_page.h>

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QSet>
#include <QSvgRenderer>

#include <algorithm>
#include <cmath>
#include <exception>

namespace quillet {

namespace {

// One load shared by every request for its source, told apart from a newer
// load of the same source by its address.
template <class T>
struct Pending {
  // Stays completed once the load ends, so the map entry is also the cached result: a later
  // request waits on it and gets the same value without a new load.
  Completer<T> done;
};
template <class T>
using PendingMap = QHash<QString, std::shared_ptr<Pending<T>>>;

using ImageLoad = Pending<std::optional<QImage>>;
using BytesLoad = Pending<std::optional<QByteArray>>;
using PdfLoad = Pending<PdfDocumentHandle>;

// Draws the picture at its natural size on a transparent image. Gives a null image when the
// pre-pass throws, the renderer rejects the result, or the size is not finite or too large.
QImage decodeSvgImage(const QByteArray& bytes, const NoteData& document) {
  QByteArray safe;
  try {
    safe = prepareSvgForRendering(bytes, document);
  } catch (const std::exception&) {
    return {};
  }
  QSvgRenderer renderer(safe);
  if (!renderer.isValid()) return {};
  // The view box stands in for the natural size when the default size is empty, and the default
  // size for an empty view box.
  const QSizeF size = renderer.viewBoxF().isEmpty() ? QSizeF(renderer.defaultSize()) : renderer.viewBoxF().size();
  const QSizeF natural = renderer.defaultSize().isEmpty() ? size : QSizeF(renderer.defaultSize());
  if (!std::isfinite(natural.width()) || !std::isfinite(natural.height())) return {};
  // Rounded up so that a fractional side is not cut off, and at least one pixel: a natural size of
  // 40 x 0 becomes 40 x 1.
  const int w = std::max(1, int(std::ceil(natural.width()))), h = std::max(1, int(std::ceil(natural.height())));
  // Tested before the image is allocated, since the pixel buffer grows with both sides. A side of
  // 16384 still passes, 16385 does not.
  if (w > AssetService::kMaxImageSide || h > AssetService::kMaxImageSide) return {};
  QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
  // A new QImage has uninitialised pixels, which would show wherever the picture paints nothing.
  image.fill(Qt::transparent);
  QPainter painter(&image);
  renderer.render(&painter, QRectF(0, 0, w, h));
  return image;
}

// The Qt image reader's name of the raster format the bytes begin with.
QByteArray rasterFormat(const QByteArray& bytes) {
  const QString extension = imageExtension(bytes);
  // A png answer counts only when the PNG signature is there; the empty name otherwise makes
  // decodeImage refuse the bytes.
  if (extension == QLatin1String("png") && !bytes.startsWith("\x89PNG")) return {};
  return extension == QLatin1String("jpg") ? QByteArray("jpeg") : extension.toLatin1();
}

}  // namespace

struct AssetService::State {
  std::shared_ptr<Workers> workers;
  // Set once and never reset. Coroutines test it on entry, and those that wait for an image, a PDF
  // or a render turn test it again afterwards.
  bool closed = false;
  PendingMap<std::optional<QImage>> images;
  PendingMap<std::optional<QByteArray>> sourceData;
  PendingMap<PdfDocumentHandle> pdfDocuments;
  // The text for the user by source. An entry here makes getPdfDocument give null without starting
  // a load.
  QHash<QString, QString> pdfFailures;
  int loads = 0;
  // PDF renders running, the most that ran at once, and those waiting.
  int rendering = 0;
  int peakRendering = 0;
  // One completer per waiting render, first come first served. The queued copy and the one the
  // render waits on share their result.
  std::deque<Completer<>> renderQueue;
};

namespace {

// Erases the entry only if it still holds this very load. When load A is invalidated and load B of
// the same source has begun, a late failure of A finds B in the map and leaves it there.
template <class T>
void forget(PendingMap<T>& map, const QString& source, const std::shared_ptr<Pending<T>>& pending) {
  if (const auto found = map.find(source); found != map.end() && found.value() == pending) map.erase(found);
}

// Completes the load, forgetting it when it failed or gave nothing.
template <class T, class Empty>
QCoro::Task<> settle(std::weak_ptr<AssetService::State> weakState, PendingMap<T> AssetService::State::* map,
                     QString source, std::shared_ptr<Pending<T>> pending, QCoro::Task<T> load, Empty isEmpty) {
  // The error is kept rather than handled in the catch, so that the entry is forgotten first. A
  // waiter that wakes and asks again then starts a new load instead of joining the failed one.
  std::exception_ptr error;
  std::optional<T> value;
  try {
    value.emplace(co_await load);
  } catch (...) {
    error = std::current_exception();
  }
  // The weak pointer lets a load outlive the caches; its waiters are completed either way. The
  // value is looked at only without an error, as it is unset otherwise.
  if (const auto state = weakState.lock(); state && (error || isEmpty(*value)))
    forget((*state).*map, source, pending);
  if (error)
    pending->done.fail(error);
  else
    pending->done.complete(std::move(*value));
}

QCoro::Task<std::optional<QByteArray>> readSourceBytes(std::shared_ptr<Workers> workers, QString source, NoteData document) {
  // Named, not a temporary of the co_await: GCC 12 destroys those twice.
  auto reading = workers->run([source, document] { return getDataFromSource(document, source); });
  co_return co_await reading;
}

QCoro::Task<std::optional<QImage>> loadSourceImage(std::shared_ptr<Workers> workers, QString source, NoteData document) {
  auto reading = readSourceBytes(workers, source, document);
  const auto bytes = co_await reading;
  // A source without bytes is an empty result, not an error, unlike bytes that cannot be decoded,
  // which throw below and reach the caller of getImage.
  if (!bytes) co_return std::nullopt;
  auto decoding = workers->run([bytes = *bytes, document] { return AssetService::decodeImage(bytes, document); });
  QImage image = co_await decoding;
  if (image.isNull()) throw std::invalid_argument("the picture cannot be decoded");
  co_return image;
}

}  // namespace

AssetService::AssetService(std::shared_ptr<Workers> workers) : state_(std::make_shared<State>()) {
  state_->workers = workers ? std::move(workers) : std::make_shared<PoolWorkers>();
}

// Closing also wakes the queued renders, which would otherwise wait for a turn with no service
// left to serve.
AssetService::~AssetService() { close(); }

bool AssetService::isClosed() const { return state_->closed; }
int AssetService::loadsStarted() const { return state_->loads; }
int AssetService::peakConcurrentPdfRenders() const { return state_->peakRendering; }

QImage AssetService::decodeImage(const QByteArray& bytes, const NoteData& document) {
  if (looksLikeSvg(bytes)) return decodeSvgImage(bytes, document);
  // Never let the reader guess: its SVG reader would follow references.
  const QByteArray format = rasterFormat(bytes);
  if (format.isEmpty()) return {};
  QBuffer buffer;
  buffer.setData(bytes);
  QImageReader reader(&buffer, format);
  reader.setDecideFormatFromContent(false);
  const QSize size = reader.size();
  if (size.width() > kMaxImageSide || size.height() > kMaxImageSide) return {};
  return reader.read();
}

QCoro::Task<std::optional<QImage>> AssetService::getImage(QString source, NoteData document) {
  const auto state = state_;
  if (state->closed) co_return std::nullopt;
  auto pending = state->images.value(source);
  if (!pending) {
    pending = std::make_shared<ImageLoad>();
    // Inserted before the load starts: QCoro tasks run at once up to their first suspension, and a
    // load that ends there must find its entry to forget it.
    state->images.insert(source, pending);
    ++state->loads;
    detach(settle(std::weak_ptr<State>(state), &State::images, source, pending,
                  loadSourceImage(state->workers, source, document),
                  [](const std::optional<QImage>& image) { return !image; }),
           QStringLiteral("Loading an image"));
  }
  auto waiting = pending->done.wait();
  auto image = co_await waiting;
  // Invalidated or closed while it loaded: what came is no longer the source's.
  if (state->closed || state->images.value(source) != pending) co_return std::nullopt;
  co_return image;
}

QCoro::Task<std::optional<QByteArray>> AssetService::computeDataFromSource(QString source, NoteData document) {
  const auto state = state_;
  if (state->closed) co_return std::nullopt;
  auto pending = state->sourceData.value(source);
  if (!pending) {
    pending = std::make_shared<BytesLoad>();
    state->sourceData.insert(source, pending);
    ++state->loads;
    detach(settle(std::weak_ptr<State>(state), &State::sourceData, source, pending,
                  readSourceBytes(state->workers, source, document),
                  [](const std::optional<QByteArray>& bytes) { return !bytes; }),
           QStringLiteral("Reading an asset"));
  }
  auto waiting = pending->done.wait();
  co_return co_await waiting;
}

namespace {

// The service pointer is used only before the first suspension, so the service may be destroyed
// while the bytes are read. Going through computeDataFromSource counts a second load when the
// bytes are not cached yet: a first PDF request adds two to loadsStarted.
QCoro::Task<PdfDocumentHandle> openSourcePdf(AssetService* service, QString source, NoteData document) {
  auto reading = service->computeDataFromSource(source, document);
  const auto bytes = co_await reading;
  if (!bytes) co_return PdfDocumentHandle();
  auto opening = CheckedPdf::open(*bytes);
  co_return co_await opening;
}

}  // namespace

QCoro::Task<PdfDocumentHandle> AssetService::getPdfDocument(QString source, NoteData document) {
  const auto state = state_;
  if (state->closed) co_return PdfDocumentHandle();
  // A document that failed stays failed until its bytes change (and the
  // source is invalidated): not read, checked and logged again on every
  // move of the camera.
  if (state->pdfFailures.contains(source)) co_return PdfDocumentHandle();
  auto pending = state->pdfDocuments.value(source);
  if (!pending) {
    pending = std::make_shared<PdfLoad>();
    state->pdfDocuments.insert(source, pending);
    ++state->loads;
    detach(settle(std::weak_ptr<State>(state), &State::pdfDocuments, source, pending, openSourcePdf(this, source, document),
                  [](const PdfDocumentHandle& handle) { return !handle; }),
           QStringLiteral("Opening a PDF document"));
  }
  PdfDocumentHandle handle;
  try {
    auto waiting = pending->done.wait();
    handle = co_await waiting;
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    QString failure = QString::fromLatin1(CheckedPdf::kDamaged);
    QString reason = describeException(error);
    // Rethrown to tell the error's type: an unreadable PDF brings its own text for the user and a
    // reason for the log, and everything else keeps the general text. The empty handler stops the
    // rethrown error from leaving the coroutine.
    try {
      std::rethrow_exception(error);
    } catch (const PdfUnreadableError& unreadable) {
      failure = QString::fromUtf8(unreadable.what());
      reason = failure + QStringLiteral(": ") + unreadable.reason();
    } catch (...) {
    }
    logLine(LogLevel::Error, QStringLiteral("Failed to load PDF document ") + source, reason);
    // After close the map has been cleared and stays empty.
    if (!state->closed) state->pdfFailures.insert(source, failure);
    co_return PdfDocumentHandle();
  }
  // Checked again after the wait: an invalidated document is not handed out.
  if (state->closed || state->pdfDocuments.value(source) != pending) co_return PdfDocumentHandle();
  if (handle) state->pdfFailures.remove(source);
  co_return handle;
}

QCoro::Task<QImage> AssetService::renderPdfPage(PdfDocumentHandle document, int page, QSize size, CancelToken token,
                                                QRect clip) {
  const auto state = state_;
  if (!document || size.isEmpty() || state->closed) co_return QImage();
  // A render that waited does not count itself, because its slot was already counted by whoever
  // woke it. With two running, a third waits; when one ends the count stays at 2 and the third
  // takes over.
  if (state->rendering >= kMaxConcurrentPdfRenders) {
    Completer<> turn;
    state->renderQueue.push_back(turn);
    auto waiting = turn.wait();
    co_await waiting;
  } else {
    ++state->rendering;
  }
  // The slot is this render's now; the next waiter gets it when it ends.
  struct Slot {
    std::shared_ptr<State> state;
    // Runs when the coroutine ends in any way, including cancellation and errors, so a slot is not
    // lost. The count drops only when nobody waits.
    ~Slot() {
      if (state->renderQueue.empty()) {
        --state->rendering;
        return;
      }
      auto next = state->renderQueue.front();
      // Taken off the queue before it is completed, so that a waiter resuming at once sees the
      // queue without itself.
      state->renderQueue.pop_front();
      next.complete();
    }
  } slot{state};
  state->peakRendering = std::max(state->peakRendering, state->rendering);
  // Tested after the wait, since cancelling or closing may have happened while queued; the render
  // then passes its slot on without drawing.
  if (token.isCancelled() || state->closed) co_return QImage();
  auto rendering = document->render(page, size, clip);
  co_return co_await rendering;
}

std::optional<QString> AssetService::pdfFailure(const QString& source) const {
  const auto found = state_->pdfFailures.constFind(source);
  if (found == state_->pdfFailures.cend()) return std::nullopt;
  return *found;
}

void AssetService::invalidateImage(const QString& source) { state_->images.remove(source); }

// Leaves the cached bytes alone, so the next request opens the document again from them. Dropping
// the failure is what allows that new attempt.
void AssetService::invalidatePdfDocument(const QString& source) {
  state_->pdfDocuments.remove(source);
  state_->pdfFailures.remove(source);
}

// The one to use when the bytes behind a source have changed, as it also drops the cached bytes.
void AssetService::invalidate(const QString& source) {
  state_->sourceData.remove(source);
  invalidatePdfDocument(source);
  invalidateImage(source);
}

void AssetService::removeUnusedSources(const DocumentPage& page) {
  QSet<QString> used;
  for (const QString& source : page.sources()) used.insert(source);
  // Collected first because invalidate erases from the maps being walked. The set also merges a
  // source held in several maps, and loads still running count as cached.
  QSet<QString> cached;
  for (auto it = state_->images.keyBegin(); it != state_->images.keyEnd(); ++it) cached.insert(*it);
  for (auto it = state_->sourceData.keyBegin(); it != state_->sourceData.keyEnd(); ++it) cached.insert(*it);
  for (auto it = state_->pdfDocuments.keyBegin(); it != state_->pdfDocuments.keyEnd(); ++it) cached.insert(*it);
  for (const QString& source : cached)
    if (!used.contains(source)) invalidate(source);
}

void AssetService::close() {
  // Set before any waiter is woken, so that each one gives up instead of rendering.
  state_->closed = true;
  state_->images.clear();
  state_->sourceData.clear();
  state_->pdfDocuments.clear();
  state_->pdfFailures.clear();
  // Waiting renders wake and find the service closed.
  auto queue = std::exchange(state_->renderQueue, {});
  // Each woken render will give back a slot it never counted, so the slots are added here. With
  // two running and three queued the count becomes 5, and the five ends, finding the queue empty,
  // bring it to 0.
  state_->rendering += int(queue.size());
  for (auto& turn : queue) turn.complete();
}

}  // namespace quillet
