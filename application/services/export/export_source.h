#pragma once

// Where export items and their pictures come from: pages, areas, presets
// and the current view of the open document, rendered to PNG or SVG.

#include <application/services/export/export_item.h>

#include <async_state/async/async_mutex.h>
#include <quillet_api/models/document/note_data.h>
#include <quillet_api/models/export/export_preset.h>

#include <QByteArray>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QPainter;

namespace quillet {

struct CameraViewport;
class DocumentBloc;
class DocumentLoaded;
class RendererCubit;
class Workers;

// How a PDF page was painted.
struct PdfPagePaint {
  // False when there was nothing to paint.
  bool painted = false;
  // Whether the page's writer may finish the page on a worker: only when it
  // holds nothing the UI thread goes on using (the fonts of text, for one).
  bool offThread = false;
};

// Begins the painter of a PDF page, in view units, once the source knows
// whether the page may be finished off the UI thread (PdfPagePaint's
// offThread); null when the page cannot be begun.
using PdfPageStart = std::function<QPainter*(bool offThread)>;

class ExportSource {
 public:
  virtual ~ExportSource() = default;

  // (display name, page name) of every page in order, then the current page
  // when the document does not list it.
  virtual std::vector<PageName> pages() const = 0;
  virtual QString currentPageName() const = 0;
  // The name in the document's metadata.
  virtual QString documentName() const = 0;
  // The current view, named "".
  virtual ExportItem view() const = 0;
  // One item per area of that page, in the page's order.
  virtual std::vector<ExportItem> areas(const QString& pageName) const = 0;
  // The content of the page, or the view's size at the origin when it has none.
  virtual QCoro::Task<ExportItem> page(QString pageName) = 0;
  // None when the renderer gives nothing. A preview caps the quality so that
  // the longer padded side is at most 1000 pixels.
  virtual QCoro::Task<std::optional<QByteArray>> renderPng(ExportItem item, bool preview = false) = 0;
  virtual QCoro::Task<QString> renderSvg(ExportItem item) = 0;
  // Paints the item at quality 1 as vectors (a PDF page) through the painter
  // that start gives; not painted when start gives none.
  virtual QCoro::Task<PdfPagePaint> renderPdfPage(ExportItem item, PdfPageStart start) = 0;
  // A hint that the page is wanted next: a source that reads pages off the
  // UI thread may start reading it while the one before is worked on.
  virtual void readAhead(const QString& pageName) { (void)pageName; }

  // The items of a preset, in its order; fails whole on an area that no
  // longer exists.
  std::vector<ExportItem> fromPreset(const ExportPreset& preset) const;
  QCoro::Task<std::vector<ExportItem>> items(ExportScope scope);
  // The display name of a page name, or the name itself.
  QString displayName(const QString& pageName) const;
};

class DocumentExportSource : public ExportSource {
 public:
  // The state is the one of the moment the export began; it is not followed.
  DocumentExportSource(DocumentBloc* bloc, std::shared_ptr<const DocumentLoaded> state,
                       ImageExportOptions defaultOptions);
  // For tests and callers that hold the renderer themselves.
  DocumentExportSource(DocumentBloc* bloc, std::shared_ptr<const DocumentLoaded> state,
                       ImageExportOptions defaultOptions, RendererCubit* renderer);

  std::vector<PageName> pages() const override;
  QString currentPageName() const override;
  QString documentName() const override;
  ExportItem view() const override;
  std::vector<ExportItem> areas(const QString& pageName) const override;
  QCoro::Task<ExportItem> page(QString pageName) override;
  QCoro::Task<std::optional<QByteArray>> renderPng(ExportItem item, bool preview = false) override;
  QCoro::Task<QString> renderSvg(ExportItem item) override;
  QCoro::Task<PdfPagePaint> renderPdfPage(ExportItem item, PdfPageStart start) override;
  void readAhead(const QString& pageName) override;

  const std::vector<ExportPreset>& presets() const { return presets_; }
  void savePreset(const ExportPreset& preset);
  void removePreset(const QString& name);
  // Adds an export tool with the item's options to the document's tool bar.
  void pin(const ExportItem& item);

  const ImageExportOptions& defaultOptions() const { return defaultOptions_; }
  // Pages other than the current one are read (their JSON parsed) on these
  // rather than on the UI thread; none: on the calling thread.
  void readPagesOn(Workers* workers) { workers_ = workers; }

 private:
  const NoteData& document() const;
  QSet<QString> hiddenLayers() const;
  DocumentPage resolvePage(const QString& pageName) const;
  // resolvePage, on the workers when there are any.
  QCoro::Task<DocumentPage> readPage(QString pageName);
  RendererCubit& renderer() const;
  // What a render of the item needs: its page, and for a page other than the
  // current one a viewport of its own, disposed with the returned guard.
  struct Target;
  QCoro::Task<std::shared_ptr<Target>> target(QString pageName);

  DocumentBloc* bloc_;
  std::shared_ptr<const DocumentLoaded> state_;
  ImageExportOptions defaultOptions_;
  RendererCubit* renderer_ = nullptr;
  Workers* workers_ = nullptr;
  // Pages being read ahead of their turn, by name: two at most. One never
  // asked for is left to finish on its own (it holds nothing of this).
  std::vector<std::pair<QString, QCoro::Task<std::optional<DocumentPage>>>> readingAhead_;
  // One page-bounds computation or render at a time, in arrival order.
  std::shared_ptr<AsyncMutex> lock_ = std::make_shared<AsyncMutex>();
  std::vector<ExportPreset> presets_;
};

}  // namespace quillet
