#pragma once

#include <quillet_api/models/document/note_data.h>

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>

#include <qcoro/qcorotask.h>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace quillet {

class CancelToken;
class CheckedPdf;
class DocumentPage;
class Workers;

// An opened PDF document shared by the asset service and the renderers that
// draw its pages; it closes when the last holder lets go, so invalidating a
// source never pulls a document from under a page being rendered.
using PdfDocumentHandle = std::shared_ptr<const CheckedPdf>;

// The per-document cache of what elements and backgrounds name by their
// source: decoded images, the bytes of a source and opened PDF documents.
// Each source is decoded once while it is in use; concurrent requests share
// one load; failed and empty loads are forgotten, so the next request tries
// again (but for a PDF that failed to open: kept until invalidated). Bytes are read and decoded in workers. SVG reaches the SVG library
// only through the reference-stripping pre-pass, a PDF Qt Pdf only through
// its check (CheckedPdf). UI thread only.
class AssetService {
 public:
  // Raster and SVG images larger than this on a side are refused.
  static constexpr int kMaxImageSide = 16384;
  // PDF pages rendered at the same time, whatever the number of pages shown:
  // each render holds a page-sized buffer.
  static constexpr int kMaxConcurrentPdfRenders = 2;

  // Without workers, a thread pool's.
  explicit AssetService(std::shared_ptr<Workers> workers = {});
  virtual ~AssetService();
  AssetService(const AssetService&) = delete;
  AssetService& operator=(const AssetService&) = delete;

  // The decoded image of the source (the caller's own copy), none when it
  // cannot be read, or when the source was invalidated or the service closed
  // while it loaded. Decoding failures reach the caller.
  virtual QCoro::Task<std::optional<QImage>> getImage(QString source, NoteData document);
  // The opened PDF document of the source, or null; failures are logged
  // once, never thrown, and kept for pdfFailure: a source that failed gives
  // null at once until it is invalidated.
  virtual QCoro::Task<PdfDocumentHandle> getPdfDocument(QString source, NoteData document);
  // Why the last load of the source's PDF failed, for the user; none when it
  // did not fail (or nothing was loaded since it was invalidated).
  std::optional<QString> pdfFailure(const QString& source) const;
  // The bytes the source names, read in a worker.
  QCoro::Task<std::optional<QByteArray>> computeDataFromSource(QString source, NoteData document);
  // The page drawn off this thread onto white at exactly that pixel size; a
  // null image when there is no such page, when drawing failed or took too
  // long, or when the token was cancelled before the page's turn came. With
  // a clip, only that part of the page at that size (CheckedPdf::render).
  QCoro::Task<QImage> renderPdfPage(PdfDocumentHandle document, int page, QSize size, CancelToken token,
                                    QRect clip = QRect());

  // Forgets the source; loads still running for it hand out nothing.
  void invalidate(const QString& source);
  void invalidateImage(const QString& source);
  void invalidatePdfDocument(const QString& source);
  // Forgets every cached source the page does not name.
  void removeUnusedSources(const DocumentPage& page);
  // Forgets everything; later requests give none.
  void close();
  bool isClosed() const;

  // Loads started so far (decodes, byte reads, PDF opens), and the most PDF
  // renders that ran at once: for tests and benchmarks.
  int loadsStarted() const;
  int peakConcurrentPdfRenders() const;

  // Decodes the bytes of a raster image or an SVG picture; a null image on
  // failure. The format comes from the bytes, never from a name.
  static QImage decodeImage(const QByteArray& bytes, const NoteData& document);

  // The caches, shared with the loads in flight so that a load may end
  // after the service.
  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace quillet
